#include "OpenURIPortal.h"

#include "base/Log.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPromise>
#include <QVariantMap>

#include <memory>
#include <utility>

namespace ravlo::account {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.OpenURI");

using Answer = OpenURIPortal::Answer;

// Which errors mean that no portal serves OpenURI on this bus: the bus has no such name and
// cannot start one, or will not let RAVLO reach it, or the name's owner has no such method.
// Any other error is the portal's own refusal (or its silence), and the address is not handed
// elsewhere then.
Answer answerFor(const QDBusError &error)
{
    switch (error.type()) {
    case QDBusError::NoError:
        return Answer::taken;
    case QDBusError::Disconnected:
    case QDBusError::ServiceUnknown:
    case QDBusError::AccessDenied:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
        return Answer::absent;
    default:
        break;
    }
    // The bus tried to start the portal and that failed.
    if (error.name().startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn.")))
        return Answer::absent;
    return Answer::refused;
}

QFuture<Answer> answered(Answer answer)
{
    QPromise<Answer> promise;
    promise.start();
    promise.addResult(answer);
    promise.finish();
    return promise.future();
}

} // namespace

OpenURIPortal::OpenURIPortal(QObject *parent) : QObject(parent)
{}

OpenURIPortal::OpenURIPortal(QDBusConnection bus, QObject *parent) : QObject(parent), bus_(std::move(bus))
{}

QFuture<Answer> OpenURIPortal::open(const QUrl &url)
{
    if (!bus_)
        bus_ = QDBusConnection::sessionBus();
    if (!bus_->isConnected())
        return answered(Answer::absent);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("OpenURI"));
    call << QString() << url.toString(QUrl::FullyEncoded) << QVariantMap();
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    auto *watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [promise](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusError error = finished->error();
        const Answer answer = answerFor(error);
        if (answer == Answer::refused)
            qCWarning(Log::account).noquote()
                << QStringLiteral("the desktop portal did not open the address (%1)").arg(error.name());
        promise->addResult(answer);
        promise->finish();
    });
    return promise->future();
}

} // namespace ravlo::account
