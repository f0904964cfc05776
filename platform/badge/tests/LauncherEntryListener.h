#pragma once

// A taskbar as far as the badge goes, for the tests of LauncherEntryBadge: on a connection of
// its own it hears every com.canonical.Unity.LauncherEntry Update signal on the session bus, as
// the taskbars do, and keeps those of one sender (tests running beside it send theirs too).

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <utility>
#include <vector>

namespace ravlo::testing {

class LauncherEntryListener : public QObject {
    Q_OBJECT
public:
    struct Update {
        QString application;
        QVariantMap properties;
    };

    // Keeps the updates sent by the connection whose unique name is `sender`.
    explicit LauncherEntryListener(QString sender)
        : sender_(std::move(sender)),
          connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {}
    ~LauncherEntryListener() override { QDBusConnection::disconnectFromBus(connection_.name()); }
    LauncherEntryListener(const LauncherEntryListener &) = delete;
    LauncherEntryListener &operator=(const LauncherEntryListener &) = delete;

    // Starts listening; false without a bus. The bus takes a connection's messages in order, so
    // once it has answered a call made after the match was added, the match is in place and
    // every signal sent afterwards is heard.
    bool start()
    {
        if (!connection_.isConnected() ||
            !connection_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                 QStringLiteral("Update"), this, SLOT(update(QDBusMessage))))
            return false;
        const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
        return connection_.call(ping).type() == QDBusMessage::ReplyMessage;
    }

    const std::vector<Update> &updates() const { return updates_; }

private slots:
    void update(const QDBusMessage &message)
    {
        if (message.service() != sender_)
            return;
        const QList<QVariant> arguments = message.arguments();
        if (message.signature() != QLatin1String("sa{sv}")) {
            updates_.push_back({QStringLiteral("<signature %1>").arg(message.signature()), {}});
            return;
        }
        updates_.push_back({arguments.at(0).toString(), qdbus_cast<QVariantMap>(arguments.at(1))});
    }

private:
    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-launcher-entry-listener-%1").arg(++made);
    }

    QString sender_;
    QDBusConnection connection_;
    std::vector<Update> updates_;
};

} // namespace ravlo::testing
