#pragma once

// A stand-in of xdg-desktop-portal's Settings interface on the session bus, for the tests of
// PortalAppearance: it owns org.freedesktop.portal.Desktop on a connection of its own, answers
// ReadOne (or, as a portal older than ReadOne, only Read, with the value in a second variant)
// from the settings it is given, and announces a change with SettingChanged, as the portal does.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <map>
#include <optional>
#include <utility>

namespace ravlo::testing {

class PortalStandIn : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    enum class Methods { ReadOneAndRead, ReadOnly };

    explicit PortalStandIn(Methods methods = Methods::ReadOneAndRead)
        : methods_(methods), connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName()))
    {}
    ~PortalStandIn() override
    {
        connection_.unregisterObject(path());
        connection_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(connection_.name());
    }
    PortalStandIn(const PortalStandIn &) = delete;
    PortalStandIn &operator=(const PortalStandIn &) = delete;

    // Takes the portal's name and object; none, or why not.
    std::optional<QString> start()
    {
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (!connection_.registerObject(path(), this, QDBusConnection::ExportAllSlots))
            return QStringLiteral("could not register the portal object");
        if (!connection_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")))
            return QStringLiteral("could not own org.freedesktop.portal.Desktop: ") + connection_.lastError().message();
        return std::nullopt;
    }

    // The value answered for the setting from now on, without a signal.
    void set(const QString &nameSpace, const QString &key, const QVariant &value) { values_[{nameSpace, key}] = value; }

    // The setting takes the value and the portal announces it.
    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        set(nameSpace, key, value);
        QDBusMessage signal =
            QDBusMessage::createSignal(path(), QStringLiteral("org.freedesktop.portal.Settings"), "SettingChanged");
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        connection_.send(signal);
    }

    // The calls answered so far, in order: "ReadOne org.freedesktop.appearance color-scheme".
    const QStringList &calls() const { return calls_; }

public slots:
    QDBusVariant ReadOne(const QString &nameSpace, const QString &key)
    {
        if (methods_ == Methods::ReadOnly) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method “ReadOne”"));
            return {};
        }
        calls_.append(QStringList{QStringLiteral("ReadOne"), nameSpace, key}.join(u' '));
        return QDBusVariant(lookUp(nameSpace, key));
    }

    QDBusVariant Read(const QString &nameSpace, const QString &key)
    {
        calls_.append(QStringList{QStringLiteral("Read"), nameSpace, key}.join(u' '));
        return QDBusVariant(QVariant::fromValue(QDBusVariant(lookUp(nameSpace, key))));
    }

private:
    static QString path() { return QStringLiteral("/org/freedesktop/portal/desktop"); }
    static QString connectionName()
    {
        static int made = 0;
        return QStringLiteral("ravlo-portal-stand-in-%1").arg(++made);
    }

    QVariant lookUp(const QString &nameSpace, const QString &key)
    {
        const auto found = values_.find({nameSpace, key});
        if (found != values_.end())
            return found->second;
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                       QStringLiteral("Requested setting not found"));
        return QString();
    }

    Methods methods_;
    QDBusConnection connection_;
    std::map<std::pair<QString, QString>, QVariant> values_;
    QStringList calls_;
};

} // namespace ravlo::testing
