#pragma once

// A stand-in of logind's lock manager on the session bus, for the tests of LogindActivity:
// it owns org.freedesktop.login1 on a connection of its own and answers Inhibit() as logind
// does, with the writing end of a pipe whose reading end it keeps. The lock is held while any
// copy of the writing end is open (logind watches its end the same way).

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace ravlo::testing {

class LogindStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    struct Call {
        QString what, who, why, mode;
    };

    LogindStandIn() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName())) {}
    ~LogindStandIn() override
    {
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
        connection_.unregisterService(QStringLiteral("org.freedesktop.login1"));
        QDBusConnection::disconnectFromBus(connection_.name());
        for (const Inhibitor &inhibitor : inhibitors_)
            ::close(inhibitor.readEnd);
    }
    LogindStandIn(const LogindStandIn &) = delete;
    LogindStandIn &operator=(const LogindStandIn &) = delete;

    // Takes logind's name and object; none, or why not.
    std::optional<QString> start()
    {
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (!(connection_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            return QStringLiteral("the session bus passes no file descriptors");
        if (!connection_.registerObject(QStringLiteral("/org/freedesktop/login1"), this,
                                        QDBusConnection::ExportAllSlots))
            return QStringLiteral("could not register the manager object");
        if (!connection_.registerService(QStringLiteral("org.freedesktop.login1")))
            return QStringLiteral("could not own org.freedesktop.login1: ") + connection_.lastError().message();
        return std::nullopt;
    }

    // Refuses every later Inhibit() as logind refuses a caller it does not allow.
    void refuse() { refusing_ = true; }

    // The reasons ("why") of the locks still held, sorted.
    QStringList heldReasons()
    {
        QStringList held;
        for (auto inhibitor = inhibitors_.begin(); inhibitor != inhibitors_.end();) {
            pollfd watched{inhibitor->readEnd, POLLIN, 0};
            if (::poll(&watched, 1, 0) == 1 && (watched.revents & POLLHUP)) {
                ::close(inhibitor->readEnd);
                inhibitor = inhibitors_.erase(inhibitor);
                continue;
            }
            held.append(inhibitor->why);
            ++inhibitor;
        }
        std::sort(held.begin(), held.end());
        return held;
    }
    const std::vector<Call> &calls() const { return calls_; }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        calls_.push_back({what, who, why, mode});
        if (refusing_) {
            sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Permission denied"));
            return {};
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("no pipe"));
            return {};
        }
        inhibitors_.push_back({why, ends[0]});
        const QDBusUnixFileDescriptor lock(ends[1]); // a copy of its own
        ::close(ends[1]);
        return lock;
    }

private:
    struct Inhibitor {
        QString why;
        int readEnd;
    };

    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-logind-stand-in-%1").arg(++made);
    }

    QDBusConnection connection_;
    bool refusing_ = false;
    std::vector<Call> calls_;
    std::vector<Inhibitor> inhibitors_;
};

} // namespace ravlo::testing
