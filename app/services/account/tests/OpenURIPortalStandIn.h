#pragma once

// A stand-in of xdg-desktop-portal's OpenURI interface on the session bus, for the tests of the
// browser step: it owns org.freedesktop.portal.Desktop on a connection of its own and records
// every OpenURI call. It takes the address (answering with a request's object path, as the
// portal does), refuses it with an error of the portal's, or holds the call until the test
// answers it. Without its object, the name's owner has no OpenURI, as a portal too old for it.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace ravlo::account::testing {

class OpenURIPortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    enum class Answer { take, refuse, hold };

    struct Call {
        QString parentWindow;
        QString uri;
        QVariantMap options;
    };

    OpenURIPortalStandIn() : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {}
    ~OpenURIPortalStandIn() override
    {
        connection_.unregisterObject(path());
        connection_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    OpenURIPortalStandIn(const OpenURIPortalStandIn &) = delete;
    OpenURIPortalStandIn &operator=(const OpenURIPortalStandIn &) = delete;

    // Takes the portal's name, and its object unless `withOpenURI` is false; none, or why not.
    std::optional<QString> start(bool withOpenURI = true)
    {
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (withOpenURI && !connection_.registerObject(path(), this, QDBusConnection::ExportAllSlots))
            return QStringLiteral("could not register the portal object");
        if (!connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            return QStringLiteral("could not own org.freedesktop.portal.Desktop: ") + connection_.lastError().message();
        return std::nullopt;
    }

    void setAnswer(Answer answer) { answer_ = answer; }
    const std::vector<Call> &calls() const { return calls_; }
    bool holds() const { return held_.has_value(); }

    // Answers the held call with the error `name`.
    void releaseWithError(const QString &name)
    {
        connection_.send(held_->createErrorReply(name, QStringLiteral("answered by the test")));
        held_.reset();
    }

public slots:
    QDBusObjectPath OpenURI(const QString &parentWindow, const QString &uri, const QVariantMap &options)
    {
        calls_.push_back({parentWindow, uri, options});
        switch (answer_) {
        case Answer::take:
            break;
        case Answer::refuse:
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.Failed"),
                           QStringLiteral("No application is registered to open ") + uri);
            break;
        case Answer::hold:
            setDelayedReply(true);
            held_ = message();
            break;
        }
        return QDBusObjectPath(QStringLiteral("/org/freedesktop/portal/desktop/request/1_1/t%1").arg(calls_.size()));
    }

private:
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-open-uri-portal-stand-in-%1").arg(++made);
    }

    QDBusConnection connection_;
    Answer answer_ = Answer::take;
    std::vector<Call> calls_;
    std::optional<QDBusMessage> held_;
};

} // namespace ravlo::account::testing
