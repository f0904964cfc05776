#include "FakeProcessActivity.h"

#include <QPointer>

namespace ravlo {

// Ends in the fake's record when destroyed, if the fake still exists.
class FakeProcessActivity::Token final : public ActivityToken {
public:
    Token(FakeProcessActivity &owner, QString reason) : owner_(&owner), reason_(std::move(reason)) {}
    ~Token() override
    {
        if (!owner_)
            return;
        owner_->events_.append(QStringLiteral("end ") + reason_);
        --owner_->held_;
    }

private:
    QPointer<FakeProcessActivity> owner_;
    QString reason_;
};

std::unique_ptr<ActivityToken> FakeProcessActivity::begin(const QString &reason)
{
    events_.append(QStringLiteral("begin ") + reason);
    ++held_;
    return std::make_unique<Token>(*this, reason);
}

} // namespace ravlo
