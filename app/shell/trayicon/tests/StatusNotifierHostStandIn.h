#pragma once

// A StatusNotifierItem host as the desktop's tray runs one, for the tests of the tray icon's
// context menu on the StatusNotifierItem path: it owns org.kde.StatusNotifierWatcher on a
// connection of its own, says that a host is registered (which is what makes Qt choose that
// path over an XEmbed tray), notes the items that register, and reads an item's menu over
// dbusmenu as a host does when the user opens it: AboutToShow, then GetLayout; Event("clicked")
// chooses an entry. The watcher answers on a thread of its own; every call to the item is made
// without blocking, since the item answers on the GUI thread, where the test waits.

#include "testing/WaitUntil.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <chrono>
#include <optional>

namespace ravlo::testing {

// The watcher's object on the bus. It lives on the stand-in's thread: Qt asks the watcher
// whether a host is registered with a blocking call from the GUI thread, which an object on
// the GUI thread could never answer.
class StatusNotifierWatcherObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredStatusNotifierItems)
public:
    bool isStatusNotifierHostRegistered() const { return true; }
    int protocolVersion() const { return 0; }
    // The bus names of the items that registered, in order. Any thread.
    QStringList registeredStatusNotifierItems() const
    {
        const QMutexLocker lock(&mutex_);
        return items_;
    }

public slots:
    void RegisterStatusNotifierItem(const QString &)
    {
        const QMutexLocker lock(&mutex_);
        items_ << message().service();
    }
    void RegisterStatusNotifierHost(const QString &) {}

signals:
    void StatusNotifierItemRegistered(const QString &item);
    void StatusNotifierItemUnregistered(const QString &item);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex mutex_;
    QStringList items_;
};

class StatusNotifierHostStandIn {
public:
    // An entry of a menu's layout: its id, "separator" or "standard" (dbusmenu's default), and its
    // label.
    struct Entry {
        int id = 0;
        QString type;
        QString label;
    };

    StatusNotifierHostStandIn()
        : connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("ravlo-sni-host"))),
          watcher_(new StatusNotifierWatcherObject)
    {
        watcher_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, watcher_, &QObject::deleteLater);
        thread_.start();
    }
    ~StatusNotifierHostStandIn()
    {
        connection_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
        connection_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
        QDBusConnection::disconnectFromBus(connection_.name());
        thread_.quit();
        thread_.wait();
    }
    StatusNotifierHostStandIn(const StatusNotifierHostStandIn &) = delete;
    StatusNotifierHostStandIn &operator=(const StatusNotifierHostStandIn &) = delete;

    // Takes the watcher's name and object; none, or why not.
    std::optional<QString> start()
    {
        if (!connection_.isConnected())
            return QStringLiteral("no session bus: ") + connection_.lastError().message();
        if (!connection_.registerObject(QStringLiteral("/StatusNotifierWatcher"), watcher_,
                                        QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties))
            return QStringLiteral("could not register the watcher object");
        if (!connection_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")))
            return QStringLiteral("could not own org.kde.StatusNotifierWatcher: ") + connection_.lastError().message();
        return std::nullopt;
    }

    // The bus names of the items that registered, in order.
    QStringList registeredItems() const { return watcher_->registeredStatusNotifierItems(); }

    // The item's menu as a host opens it: AboutToShow on its root, then the root's entries.
    // Empty when the item has no menu or does not answer.
    std::optional<QList<Entry>> openMenu(const QString &item)
    {
        const std::optional<QString> path = menuPath(item);
        if (!path)
            return std::nullopt;
        if (!call(menuCall(item, *path, QStringLiteral("AboutToShow"), {0})))
            return std::nullopt;
        const std::optional<QDBusMessage> layout =
            call(menuCall(item, *path, QStringLiteral("GetLayout"), {0, -1, QStringList()}));
        if (!layout || layout->arguments().size() < 2)
            return std::nullopt;
        return entries(layout->arguments().at(1).value<QDBusArgument>());
    }

    // Chooses the entry `id` of the item's menu, as a click on it in the host's menu does.
    bool choose(const QString &item, int id)
    {
        const std::optional<QString> path = menuPath(item);
        return path &&
               call(menuCall(item, *path, QStringLiteral("Event"),
                             {id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u}));
    }

private:
    static QDBusMessage menuCall(const QString &item, const QString &path, const QString &method,
                                 const QVariantList &arguments)
    {
        QDBusMessage call =
            QDBusMessage::createMethodCall(item, path, QStringLiteral("com.canonical.dbusmenu"), method);
        call.setArguments(arguments);
        return call;
    }

    // The reply to `message`, waited for with the event loop running; none on an error.
    std::optional<QDBusMessage> call(const QDBusMessage &message)
    {
        QDBusPendingCall pending = connection_.asyncCall(message);
        if (!waitUntil([&] { return pending.isFinished(); }, std::chrono::seconds(30)) || pending.isError())
            return std::nullopt;
        return pending.reply();
    }

    std::optional<QString> menuPath(const QString &item)
    {
        QDBusMessage get =
            QDBusMessage::createMethodCall(item, QStringLiteral("/StatusNotifierItem"),
                                           QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments({QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const std::optional<QDBusMessage> reply = call(get);
        if (!reply || reply->arguments().isEmpty())
            return std::nullopt;
        const QString path = reply->arguments().front().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        return path.isEmpty() || path == QStringLiteral("/") ? std::nullopt : std::optional<QString>(path);
    }

    // The children of a layout (ia{sv}av), each a variant of the same structure.
    static QList<Entry> entries(const QDBusArgument &layout)
    {
        QList<Entry> list;
        int id = 0;
        QVariantMap properties;
        layout.beginStructure();
        layout >> id >> properties;
        layout.beginArray();
        while (!layout.atEnd()) {
            QDBusVariant child;
            layout >> child;
            const QDBusArgument item = child.variant().value<QDBusArgument>();
            Entry entry;
            QVariantMap itemProperties;
            item.beginStructure();
            item >> entry.id >> itemProperties;
            item.beginArray(); // the entry's own children: a submenu, which the tests never make
            while (!item.atEnd()) {
                QDBusVariant grandchild;
                item >> grandchild;
            }
            item.endArray();
            item.endStructure();
            entry.type = itemProperties.value(QStringLiteral("type"), QStringLiteral("standard")).toString();
            entry.label = itemProperties.value(QStringLiteral("label")).toString();
            list << entry;
        }
        layout.endArray();
        layout.endStructure();
        return list;
    }

    QDBusConnection connection_;
    QThread thread_;
    StatusNotifierWatcherObject *watcher_; // deleted on its thread when the thread ends
};

} // namespace ravlo::testing
