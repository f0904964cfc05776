#include "BusSingleInstance.h"

#include "InstanceService.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>

namespace ravlo {

namespace {
// Long enough for a running copy whose event loop is busy; short enough that the browser's
// launch of this copy does not hang for long when the running copy is stuck.
constexpr int kAnswerWaitMs = 5000;
} // namespace

// Without automatic start, a name that has no owner answers at once with an error, and the
// address is dropped; so is any other error. The connection is a private one, closed again, so
// that this short-lived copy leaves nothing on the bus.
void handOverCallbackOnBus(const QString &address)
{
    // QtDBus registers its own types at their first use. Left to the bus's thread while this one
    // makes the call, that registration races with it, and Qt 6.4 then warns on standard error
    // about types it cannot construct; asking for one type's signature here registers them all
    // first, on this thread.
    QDBusMetaType::typeToSignature(QMetaType::fromType<QDBusObjectPath>());
    const QString connectionName = QStringLiteral("ravlo-callback-hand-over");
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName);
        if (bus.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(
                QLatin1String(InstanceService::kName), QLatin1String(InstanceService::kPath),
                QLatin1String(InstanceService::kInterface), QStringLiteral("HandleCallback"));
            call << address;
            call.setAutoStartService(false);
            bus.call(call, QDBus::Block, kAnswerWaitMs);
        }
    }
    QDBusConnection::disconnectFromBus(connectionName);
}

} // namespace ravlo
