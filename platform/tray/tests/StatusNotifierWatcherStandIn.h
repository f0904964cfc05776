#pragma once

// A stand-in of the desktop's StatusNotifierItem watcher on the session bus, for the tests of
// the tray presence: on a connection of its own it owns org.kde.StatusNotifierWatcher with the
// object /StatusNotifierWatcher, answers Properties.Get of IsStatusNotifierHostRegistered with
// the value it is given (of any type, or an error), or holds the questions unanswered until the
// test answers them, and announces hosts that come and go with StatusNotifierHostRegistered
// and StatusNotifierHostUnregistered, as the watcher does.

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QVariant>

#include <optional>
#include <vector>

namespace ravlo::testing {

class StatusNotifierWatcherStandIn : public QDBusVirtualObject {
public:
    StatusNotifierWatcherStandIn()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {}
    ~StatusNotifierWatcherStandIn() override
    {
        quit();
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    StatusNotifierWatcherStandIn(const StatusNotifierWatcherStandIn &) = delete;
    StatusNotifierWatcherStandIn &operator=(const StatusNotifierWatcherStandIn &) = delete;

    // Takes the watcher's object and name; none, or why not.
    std::optional<QString> start()
    {
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (!connection_.registerVirtualObject(path(), this))
            return QStringLiteral("could not register the watcher object");
        if (!connection_.registerService(service()))
            return QStringLiteral("could not own %1: %2").arg(service(), connection_.lastError().message());
        return std::nullopt;
    }
    // Gives the name and the object up, as a watcher that quits.
    void quit()
    {
        connection_.unregisterService(service());
        connection_.unregisterObject(path());
    }

    // What Get answers from now on: the value (of its own type), or an error when `value` is
    // none. Without a signal.
    void setValue(std::optional<QVariant> value) { value_ = std::move(value); }
    // Holds every later Get unanswered, until answerHeld().
    void holdQuestions() { holding_ = true; }

    // A host registers (the property becomes true) or goes (false), with the watcher's signal.
    void hostRegisters() { announce(true, "StatusNotifierHostRegistered"); }
    void hostUnregisters() { announce(false, "StatusNotifierHostUnregistered"); }

    // How many questions were held so far (answered or not).
    int held() const { return int(held_.size()); }
    // Answers the question held `index`-th (from 0, in the order they came) with `value`.
    void answerHeld(int index, const QVariant &value)
    {
        connection_.send(held_.at(size_t(index)).createReply(QVariant::fromValue(QDBusVariant(value))));
    }

    QString introspect(const QString &) const override
    {
        return QStringLiteral("<interface name=\"org.kde.StatusNotifierWatcher\">"
                              "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
                              "<signal name=\"StatusNotifierHostRegistered\"/>"
                              "<signal name=\"StatusNotifierHostUnregistered\"/>"
                              "</interface>");
    }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> arguments = message.arguments();
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
            message.member() != QLatin1String("Get") || arguments.size() != 2 ||
            arguments.at(0).toString() != QLatin1String("org.kde.StatusNotifierWatcher") ||
            arguments.at(1).toString() != QLatin1String("IsStatusNotifierHostRegistered"))
            return false;
        if (holding_) {
            held_.push_back(message);
            return true;
        }
        connection.send(
            value_ ? message.createReply(QVariant::fromValue(QDBusVariant(*value_)))
                   : message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("No such property")));
        return true;
    }

private:
    static QString service() { return QStringLiteral("org.kde.StatusNotifierWatcher"); }
    static QString path() { return QStringLiteral("/StatusNotifierWatcher"); }
    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-status-notifier-watcher-stand-in-%1").arg(++made);
    }

    void announce(bool registered, const char *signal)
    {
        value_ = registered;
        connection_.send(QDBusMessage::createSignal(path(), service(), QLatin1String(signal)));
    }

    QDBusConnection connection_;
    std::optional<QVariant> value_ = QVariant(false);
    bool holding_ = false;
    std::vector<QDBusMessage> held_;
};

} // namespace ravlo::testing
