#pragma once

#include "../SingleInstance.h"

#include <QDBusConnection>

class QDBusPendingCallWatcher;

namespace ravlo {

class InstanceService;

// The single instance on the session bus. claim() exports the InstanceService object, then asks
// the bus for the name "ai.corvanel.app" without queueing (RequestName with DO_NOT_QUEUE):
// - given it (or already ours), this copy owns the instance and serves the object;
// - taken, it logs "another instance is already running; handing over to it", calls
//   ShowYourself or Open on the owner and answers handedOver once the owner has replied. A
//   refusal (an unknown window) or another error is logged, and the answer is still handedOver:
//   the other copy runs. An owner that has gone in between (no owner any more) is claimed once
//   more. A running copy that never answers holds the call for QtDBus's default timeout.
// - no bus, or a bus that will not answer RequestName: owned, and logged.
// Every call is asynchronous. The name is released when the object goes, and with the
// connection at the end of the process.
class BusSingleInstance final : public SingleInstance {
    Q_OBJECT
public:
    explicit BusSingleInstance(QStringList windowNames, QObject *parent = nullptr);
    BusSingleInstance(QDBusConnection bus, QStringList windowNames, QObject *parent);
    ~BusSingleInstance() override;

    void claim(const QString &window) override;

private:
    void requestName();
    void nameRequested(QDBusPendingCallWatcher *call);
    void handOver();
    void handedOver(QDBusPendingCallWatcher *call);
    void answer(Claim claim);

    QDBusConnection bus_;
    InstanceService *service_;
    QString window_; // what this copy hands over: "" to show, else the window to open
    bool exported_ = false;
    bool owned_ = false;
    int claims_ = 0; // name requests made, the first and the one after a vanished owner
};

// handOverCallback() on the session bus: calls HandleCallback on the owner of the name.
void handOverCallbackOnBus(const QString &address);

} // namespace ravlo
