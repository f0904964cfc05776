/*
 * Holds off idle sleep through a file descriptor that logind hands out. begin() sends the request
 * and returns a token at once; the token and the reply handler share one Lock, so either may come
 * first. If the reply is first, the token's end closes the stored descriptor; if the token is
 * first, the handler finds the flag set and stores nothing. The flag is a plain bool because both
 * run on the same thread.
 */
#include "LogindActivity.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QLoggingCategory>

#include <memory>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(activityLog, "app")

// Shared by a token and its pending call: the descriptor once it arrives, and whether the
// token has already ended (then the descriptor is closed on arrival).
struct Lock {
    QDBusUnixFileDescriptor descriptor;
    bool ended = false;
};
} // namespace

class LogindActivity::Token final : public ActivityToken {
public:
    explicit Token(std::shared_ptr<Lock> lock) : lock_(std::move(lock)) {}
    ~Token() override
    {
        // Null when there was no bus to ask, so there is nothing to release.
        if (!lock_)
            return;
        lock_->ended = true;
        lock_->descriptor = QDBusUnixFileDescriptor(); // closes our copy: the lock is released
    }

private:
    std::shared_ptr<Lock> lock_;
};

LogindActivity::LogindActivity(QObject *parent) : LogindActivity(QDBusConnection::systemBus(), parent)
{}

LogindActivity::LogindActivity(QDBusConnection bus, QObject *parent) : ProcessActivity(parent), bus_(std::move(bus))
{}

// Both failure paths share the flag: three refused requests log one line, with the first problem.
void LogindActivity::warnOnce(const QString &problem)
{
    if (warned_)
        return;
    warned_ = true;
    qCWarning(activityLog).noquote() << "idle sleep cannot be held off while dictating:" << problem;
}

std::unique_ptr<ActivityToken> LogindActivity::begin(const QString &reason)
{
    if (!bus_.isConnected()) {
        warnOnce(QStringLiteral("no system bus"));
        return std::make_unique<Token>(nullptr);
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("idle:sleep") << QStringLiteral("RAVLO") << reason << QStringLiteral("block");
    auto lock = std::make_shared<Lock>();
    // As a child of this object the watcher goes when the object does, and the handler with it.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, lock](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        // A reply that carries something other than a file descriptor also counts as an error
        // here.
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
        if (reply.isError()) {
            warnOnce(reply.error().message());
            return;
        }
        if (!lock->ended)
            lock->descriptor = reply.value();
    });
    return std::make_unique<Token>(std::move(lock));
}

} // namespace ravlo
