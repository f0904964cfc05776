#include "StatusNotifierHostWatch.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>

#include <utility>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(trayLog, "app")

const QString kService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kPath = QStringLiteral("/StatusNotifierWatcher");
const QString kInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kHostRegistered = QStringLiteral("IsStatusNotifierHostRegistered");

// The errors that only say that nobody owns the watcher's name.
bool meansNoWatcher(const QDBusError &error)
{
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
} // namespace

StatusNotifierHostWatch::StatusNotifierHostWatch(QDBusConnection bus, QObject *parent)
    : QObject(parent), bus_(std::move(bus))
{
    if (!bus_.isConnected()) {
        answered_ = true;
        return;
    }
    watch();
    ask();
}

// The watches are in place before the first question, so that no change after its answer goes
// unseen. The watcher's signals are taken from any sender: naming its service would make
// QtDBus ask the bus for the owner and wait for the answer.
void StatusNotifierHostWatch::watch()
{
    auto *owners = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) { ownerChanged(newOwner); });
    for (const QString &signal :
         {QStringLiteral("StatusNotifierHostRegistered"), QStringLiteral("StatusNotifierHostUnregistered")})
        bus_.connect(QString(), kPath, kInterface, signal, this, SLOT(ask()));
}

void StatusNotifierHostWatch::ask()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    get << kInterface << kHostRegistered;
    get.setAutoStartService(false);
    delete pending_; // its answer would be older than this one
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &StatusNotifierHostWatch::replied);
}

void StatusNotifierHostWatch::ownerChanged(const QString &newOwner)
{
    if (!newOwner.isEmpty()) {
        ask();
        return;
    }
    delete pending_;
    set(false);
}

void StatusNotifierHostWatch::replied(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *call;
    if (reply.isError()) {
        if (!meansNoWatcher(reply.error()))
            warnOnce(reply.error().message());
        set(false);
        return;
    }
    const QVariant value = reply.value().variant();
    if (value.metaType() != QMetaType::fromType<bool>()) {
        warnOnce(QStringLiteral("%1 is not a boolean").arg(kHostRegistered));
        set(false);
        return;
    }
    set(value.toBool());
}

void StatusNotifierHostWatch::set(bool registered)
{
    if (answered_ && registered == registered_)
        return;
    answered_ = true;
    registered_ = registered;
    emit changed();
}

void StatusNotifierHostWatch::warnOnce(const QString &problem)
{
    if (std::exchange(warned_, true))
        return;
    qCWarning(trayLog).noquote() << "the desktop's StatusNotifierWatcher cannot be read:" << problem;
}

} // namespace ravlo
