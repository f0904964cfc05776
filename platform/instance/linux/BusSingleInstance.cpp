/*
 * Settles which copy runs by asking the session bus for a name. claim() leads to requestName(),
 * whose reply reaches nameRequested(); that answers owned or goes on to handOver(), whose reply
 * reaches handedOver() and ends in an answer or in one more requestName(). Each path ends in
 * answer(), which queues claimed(). window_ carries the request across these asynchronous steps,
 * while exported_ and owned_ record what the destructor has to undo.
 */
#include "BusSingleInstance.h"

#include "InstanceService.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>
#include <QMetaObject>

#include <utility>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(instanceLog, "app")

const QString kBus = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
// RequestName's flag and answers, as the bus daemon numbers them.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;
// The reply when this same connection already holds the name.
constexpr uint kAlreadyOwner = 4;

// The errors that say the name has no owner: the running copy ended since the bus said it ran.
bool meansNoOwner(const QDBusError &error)
{
    // ServiceUnknown is the bus daemon's error for a call to an unowned name that it does not
    // start a service for.
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner");
}
} // namespace

BusSingleInstance::BusSingleInstance(QStringList windowNames, QObject *parent)
    : BusSingleInstance(QDBusConnection::sessionBus(), std::move(windowNames), parent)
{}

BusSingleInstance::BusSingleInstance(QDBusConnection bus, QStringList windowNames, QObject *parent)
    : SingleInstance(parent), bus_(std::move(bus)), service_(new InstanceService(std::move(windowNames), this))
{
    connect(service_, &InstanceService::showYourselfAsked, this, &SingleInstance::showYourselfAsked);
    connect(service_, &InstanceService::openAsked, this, &SingleInstance::openAsked);
    connect(service_, &InstanceService::callbackArrived, this, &SingleInstance::callbackArrived);
}

BusSingleInstance::~BusSingleInstance()
{
    if (exported_)
        bus_.unregisterObject(QLatin1String(InstanceService::kPath));
    if (owned_) {
        // Not waited for: the bus releases the name with the connection in any case.
        QDBusMessage release = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("ReleaseName"));
        release << QLatin1String(InstanceService::kName);
        bus_.send(release);
    }
}

void BusSingleInstance::claim(const QString &window)
{
    window_ = window;
    if (!bus_.isConnected()) {
        qCInfo(instanceLog).noquote() << QStringLiteral(
                                             "no session bus (%1); running without looking for another instance")
                                             .arg(bus_.lastError().message());
        // owned_ stays false: no name was acquired, so the destructor has none to release.
        answer(Claim::owned);
        return;
    }
    requestName();
}

// The object is in place before the name is ours, so that the first call to the name finds it.
void BusSingleInstance::requestName()
{
    // Counted before the call goes out, so handedOver() can tell the first request (1) from the
    // retry (2).
    ++claims_;
    exported_ = bus_.registerObject(QLatin1String(InstanceService::kPath), service_, QDBusConnection::ExportAllSlots);
    if (!exported_)
        qCWarning(instanceLog) << "could not export" << InstanceService::kPath << "on the session bus";
    QDBusMessage request = QDBusMessage::createMethodCall(kBus, kBusPath, kBus, QStringLiteral("RequestName"));
    request << QLatin1String(InstanceService::kName) << kDoNotQueue;
    auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &BusSingleInstance::nameRequested);
}

void BusSingleInstance::nameRequested(QDBusPendingCallWatcher *call)
{
    // The watcher is still emitting finished() here, so it is deleted later from the event loop,
    // not at once.
    call->deleteLater();
    const QDBusPendingReply<uint> reply = *call;
    if (reply.isError()) {
        qCWarning(instanceLog).noquote()
            << QStringLiteral("the session bus did not give out the name %1 (%2); running without looking for another "
                              "instance")
                   .arg(QLatin1String(InstanceService::kName), reply.error().message());
        // The object stays exported on this path, and the destructor unregisters it.
        answer(Claim::owned);
        return;
    }
    if (reply.value() == kPrimaryOwner || reply.value() == kAlreadyOwner) {
        owned_ = true;
        answer(Claim::owned);
        return;
    }
    // The object is served only by the owner of the name. Clearing the flag keeps the destructor
    // from unregistering it again and lets a retry export it afresh.
    if (std::exchange(exported_, false))
        bus_.unregisterObject(QLatin1String(InstanceService::kPath));
    qCInfo(instanceLog) << "another instance is already running; handing over to it";
    handOver();
}

void BusSingleInstance::handOver()
{
    const bool show = window_.isEmpty();
    QDBusMessage request = QDBusMessage::createMethodCall(
        QLatin1String(InstanceService::kName), QLatin1String(InstanceService::kPath),
        QLatin1String(InstanceService::kInterface), show ? QStringLiteral("ShowYourself") : QStringLiteral("Open"));
    if (!show)
        request << window_;
    // The token goes last in both calls, matching ShowYourself(token) and Open(window, token).
    request << activationToken();
    // An unowned name then gives an error at once instead of making the bus start a service, and
    // handedOver() relies on that error to claim again.
    request.setAutoStartService(false);
    auto *call = new QDBusPendingCallWatcher(bus_.asyncCall(request), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &BusSingleInstance::handedOver);
}

void BusSingleInstance::handedOver(QDBusPendingCallWatcher *call)
{
    call->deleteLater();
    const QDBusPendingReply<> reply = *call;
    // Only the first request may be repeated: with claims_ at 2, another vanished owner falls
    // through to the warning and the answer, so two copies coming and going cannot keep this one
    // looping.
    if (reply.isError() && meansNoOwner(reply.error()) && claims_ == 1) {
        requestName();
        return;
    }
    if (reply.isError())
        qCWarning(instanceLog).noquote() << "the running instance did not take the hand-over:"
                                         << reply.error().message();
    answer(Claim::handedOver);
}

void BusSingleInstance::answer(Claim claim)
{
    // Never from inside claim(), so that a caller may connect to claimed() after calling it.
    QMetaObject::invokeMethod(
        this, [this, claim] { emit claimed(claim); }, Qt::QueuedConnection);
}

} // namespace ravlo
