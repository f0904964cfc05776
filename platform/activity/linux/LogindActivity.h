#pragma once

#include "../ProcessActivity.h"

#include <QDBusConnection>

namespace ravlo {

// The idle-sleep lock of logind: Inhibit("idle:sleep", "RAVLO", reason, "block") on the system
// bus answers a file descriptor that holds the lock until it is closed. The call is made
// asynchronously, so begin() never waits for the bus; a token ended before the answer arrives
// closes the descriptor as soon as it comes. Without a system bus, or when logind refuses, the
// tokens hold nothing and the reason is logged once (in the "app" category).
class LogindActivity final : public ProcessActivity {
    Q_OBJECT
public:
    explicit LogindActivity(QObject *parent = nullptr);
    LogindActivity(QDBusConnection bus, QObject *parent);

    std::unique_ptr<ActivityToken> begin(const QString &reason) override;

private:
    class Token;
    void warnOnce(const QString &problem);

    QDBusConnection bus_;
    bool warned_ = false;
};

} // namespace ravlo
