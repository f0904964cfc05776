#pragma once

#include "../ProcessActivity.h"

#include <QStringList>

namespace ravlo {

// Records every begin and end as text, in order: "begin Dictating", "end Dictating".
class FakeProcessActivity final : public ProcessActivity {
    Q_OBJECT
public:
    using ProcessActivity::ProcessActivity;

    std::unique_ptr<ActivityToken> begin(const QString &reason) override;

    const QStringList &events() const { return events_; }
    // Tokens begun and not yet ended.
    int held() const { return held_; }

private:
    class Token;
    QStringList events_;
    int held_ = 0;
};

} // namespace ravlo
