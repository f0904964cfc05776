#include "AccessBusProbe.h"

#include <dbus/dbus.h>

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace ravlo {

namespace {

constexpr int kAnswerTimeoutMs = 250;

// Opens a private connection to `address` and closes it again.
bool opens(const QByteArray &address)
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *connection = dbus_connection_open_private(address.constData(), &error);
    const bool ok = connection != nullptr;
    if (connection) {
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
    dbus_error_free(&error);
    return ok;
}

// The address the accessibility launcher answers on the session bus; empty when none.
QByteArray launcherAddress()
{
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *session = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (!session) {
        dbus_error_free(&error);
        return {};
    }
    dbus_connection_set_exit_on_disconnect(session, false);
    QByteArray address;
    DBusMessage *call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    if (call) {
        DBusMessage *reply = dbus_connection_send_with_reply_and_block(session, call, kAnswerTimeoutMs, &error);
        const char *text = nullptr;
        if (reply && dbus_message_get_args(reply, &error, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
            address = text;
        if (reply)
            dbus_message_unref(reply);
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(session);
    dbus_connection_unref(session);
    return address;
}

} // namespace

bool AccessBusProbe::reachable()
{
    const QByteArray explicitAddress = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!explicitAddress.isEmpty())
        return opens(explicitAddress);
    if (!sessionBusConfigured())
        return false;
    return !launcherAddress().isEmpty();
}

bool AccessBusProbe::sessionBusConfigured()
{
    // Without an address the bus library would try to launch a session bus of its own.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

} // namespace ravlo
