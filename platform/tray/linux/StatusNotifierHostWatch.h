#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

class QDBusPendingCallWatcher;

namespace ravlo {

// Whether the desktop's StatusNotifierItem watcher (the name org.kde.StatusNotifierWatcher,
// object /StatusNotifierWatcher, on `bus`) reports a registered host: its property
// IsStatusNotifierHostRegistered.
//
// The property is read asynchronously at construction, and again whenever the watcher's name
// gets a new owner or the watcher announces that a host came or went
// (StatusNotifierHostRegistered, StatusNotifierHostUnregistered). A watcher that is not running
// is never started by D-Bus activation for this. No bus, no watcher, an error or a value that is
// not a boolean means no host; a name that loses its owner means no host at once. A newer
// question replaces an older one still on its way. Nothing here waits for the bus: a watcher
// that does not answer leaves answered() false (QtDBus drops the call after its own default
// timeout), which TrayPresence bounds on its clock.
class StatusNotifierHostWatch final : public QObject {
    Q_OBJECT
public:
    explicit StatusNotifierHostWatch(QDBusConnection bus, QObject *parent = nullptr);

    // The watcher, or the bus, has answered the first question (at once without a bus).
    bool answered() const { return answered_; }
    bool hostRegistered() const { return registered_; }

signals:
    // answered() or hostRegistered() changed.
    void changed();

private slots:
    // QtDBus delivers the watcher's signals to a slot it finds by name.
    void ask();

private:
    void watch();
    void ownerChanged(const QString &newOwner);
    void replied(QDBusPendingCallWatcher *call);
    void set(bool registered);
    void warnOnce(const QString &problem);

    QDBusConnection bus_;
    QPointer<QDBusPendingCallWatcher> pending_;
    bool answered_ = false;
    bool registered_ = false;
    bool warned_ = false;
};

} // namespace ravlo
