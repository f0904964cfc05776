#pragma once

#include "../SessionWatch.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QVariantMap>

namespace ravlo {

// The session watch of a Linux desktop, over D-Bus:
// - the screens sleep from logind's PrepareForSleep(true) to PrepareForSleep(false) (the
//   Manager's signal on the system bus), and while the screen saver runs, as its ActiveChanged
//   signal says on the session bus (org.freedesktop.ScreenSaver, and GNOME's org.gnome.ScreenSaver);
// - the session is active as the "Active" property of our logind session says. The session is
//   the one of this process (GetSessionByPID), else the one $XDG_SESSION_ID names (GetSession);
//   its property is read once and then followed through PropertiesChanged.
// - woke() follows PrepareForSleep(false); workspaceChanged() the root window's
//   _NET_CURRENT_DESKTOP (X11WorkspaceWatch; not with the buses given, as tests give them).
// Every call is asynchronous. Without a bus, logind or a session the values stay true, and the
// first such problem is logged, once.
class LogindSessionWatch final : public SessionWatch {
    Q_OBJECT
public:
    explicit LogindSessionWatch(QObject *parent = nullptr);
    LogindSessionWatch(QDBusConnection systemBus, QDBusConnection sessionBus, QObject *parent);

    bool screensAwake() const override { return !sleeping_ && !screenSaverActive_ && !gnomeScreenSaverActive_; }
    bool sessionActive() const override { return sessionActive_; }

private slots:
    // QtDBus delivers bus signals to slots it finds by name.
    void prepareForSleep(bool start);
    void screenSaverActiveChanged(bool active);
    void gnomeScreenSaverActiveChanged(bool active);
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watchScreenSavers();
    void watchLogind();
    void findSession(const QString &method, const QVariant &argument);
    void sessionFound(const QDBusObjectPath &session);
    void setSessionActive(const QVariant &active);
    // Sets one of the values the two answers are made of, and signals if either answer changed.
    void set(bool &field, bool value);
    void warnOnce(const QString &problem);

    QDBusConnection systemBus_;
    QDBusConnection sessionBus_;
    bool sleeping_ = false;
    bool screenSaverActive_ = false;
    bool gnomeScreenSaverActive_ = false;
    bool sessionActive_ = true;
    bool warned_ = false;
};

} // namespace ravlo
