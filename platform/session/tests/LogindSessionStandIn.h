#pragma once

// A stand-in of logind's Manager and of one of its sessions on the session bus, for the tests
// of LogindSessionWatch: it owns org.freedesktop.login1 on a connection of its own, finds the
// session by process (GetSessionByPID) or by id (GetSession), exports the session's "Active"
// property and announces its changes with PropertiesChanged, and sends logind's
// PrepareForSleep and the screen savers' ActiveChanged, as the real services do. Everything it
// sends leaves on one connection, so it arrives in the order it was sent.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace ravlo::testing {

// The session object, with the one property the watch reads.
class LoginSessionStandIn : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool Active READ active)
public:
    bool active() const
    {
        ++reads;
        return isActive;
    }

    bool isActive = true;
    mutable int reads = 0; // how often the property has been read
};

class LogindSessionStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    static constexpr const char *kSessionId = "c2";
    static QString sessionPath() { return QStringLiteral("/org/freedesktop/login1/session/c2"); }

    LogindSessionStandIn() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {}
    ~LogindSessionStandIn() override
    {
        connection_.unregisterObject(sessionPath());
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        connection_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    LogindSessionStandIn(const LogindSessionStandIn &) = delete;
    LogindSessionStandIn &operator=(const LogindSessionStandIn &) = delete;

    // Takes logind's name, the manager and the session; none, or why not. `active` is the
    // session's state until setActive().
    std::optional<QString> start(bool active = true)
    {
        session_.isActive = active;
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (!connection_.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                        QDBusConnection::ExportAllSlots))
            return QStringLiteral("could not register the manager object");
        if (!connection_.registerObject(sessionPath(), &session_, QDBusConnection::ExportAllProperties))
            return QStringLiteral("could not register the session object");
        if (!connection_.registerService(QStringLiteral("org.freedesktop.login1")))
            return QStringLiteral("could not own org.freedesktop.login1: ") + connection_.lastError().message();
        return std::nullopt;
    }

    // Answers every later GetSessionByPID as logind answers a process outside any session.
    void refuseProcesses() { refusingProcesses_ = true; }

    // The session becomes active or not, and logind announces it.
    void setActive(bool active)
    {
        session_.isActive = active;
        sendPropertiesChanged(sessionPath(), QStringLiteral("org.freedesktop.login1.Session"),
                              {{QStringLiteral("Active"), active}});
    }

    void sendPropertiesChanged(const QString &path, const QString &interface, const QVariantMap &changed)
    {
        QDBusMessage signal =
            QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"), "PropertiesChanged");
        signal << interface << changed << QStringList();
        connection_.send(signal);
    }

    // logind's PrepareForSleep(start).
    void prepareForSleep(bool start)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                         QStringLiteral("org.freedesktop.login1.Manager"),
                                                         QStringLiteral("PrepareForSleep"));
        signal << start;
        connection_.send(signal);
    }

    // A screen saver's ActiveChanged(active), from `path` and `interface`, as the freedesktop
    // screen saver ("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver") or GNOME's
    // ("/org/gnome/ScreenSaver", "org.gnome.ScreenSaver") sends it.
    void screenSaverActiveChanged(const QString &path, const QString &interface, bool active)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActiveChanged"));
        signal << active;
        connection_.send(signal);
    }

    const std::vector<uint> &processesAsked() const { return processesAsked_; }
    const QStringList &sessionsAsked() const { return sessionsAsked_; }
    // How often the session's Active property has been read.
    int activeReads() const { return session_.reads; }

public slots:
    QDBusObjectPath GetSessionByPID(uint pid)
    {
        processesAsked_.push_back(pid);
        if (refusingProcesses_) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSessionForPID"),
                           QStringLiteral("PID %1 does not belong to any known session").arg(pid));
            return {};
        }
        return QDBusObjectPath(sessionPath());
    }

    QDBusObjectPath GetSession(const QString &id)
    {
        sessionsAsked_.append(id);
        if (id != QLatin1String(kSessionId)) {
            sendErrorReply(QStringLiteral("org.freedesktop.login1.NoSuchSession"),
                           QStringLiteral("No session '%1' known").arg(id));
            return {};
        }
        return QDBusObjectPath(sessionPath());
    }

private:
    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-logind-session-stand-in-%1").arg(++made);
    }

    QDBusConnection connection_;
    LoginSessionStandIn session_;
    bool refusingProcesses_ = false;
    std::vector<uint> processesAsked_;
    QStringList sessionsAsked_;
};

} // namespace ravlo::testing
