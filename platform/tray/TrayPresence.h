#pragma once

#include <QObject>

#include <chrono>
#include <memory>

namespace ravlo {

class Clock;

// Whether the desktop has a system tray that can show this application's icon. On Linux a tray
// icon is not hidden behind anything: it is shown by a tray host, or not at all. A desktop
// without one gets the application's "hidden icon" notice and its main window instead.
//
// A host is either an XEmbed system tray on the X display of the Qt application (an owner of
// the selection _NET_SYSTEM_TRAY_S<screen>), or a StatusNotifierItem host that the desktop's
// watcher (org.kde.StatusNotifierWatcher on the session bus) reports as registered.
//
// The backend looks at the desktop without waiting for it: after construction hostAvailable()
// is false and settled() is false until the answers come (a backend with nothing to ask, with
// neither display nor bus, is settled at once). Once every place it looks has answered, or
// kSettleTimeout after construction at the latest, settled() becomes true (once, with
// settledChanged()); a place that has not answered by then counts as having no host, and its
// later answer still counts. From then on hostAvailable() is the backend's answer, and the
// backend follows trays and hosts that start or end, with hostAvailableChanged() on every
// change. GUI thread only.
class TrayPresence : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hostAvailable READ hostAvailable NOTIFY hostAvailableChanged)
    Q_PROPERTY(bool settled READ settled NOTIFY settledChanged)
public:
    // The longest the backend takes to settle, on the clock it was given.
    static constexpr std::chrono::milliseconds kSettleTimeout{1000};

    using QObject::QObject;

    // Whether a tray host exists that can show our icon. False until something answered yes.
    virtual bool hostAvailable() const = 0;
    // Whether hostAvailable() is the desktop's answer rather than "not known yet".
    virtual bool settled() const = 0;

signals:
    // hostAvailable() changed; emitted only on a change, with the new value.
    void hostAvailableChanged(bool available);
    // settled() became true; emitted once, after any hostAvailableChanged() of the same answer.
    void settledChanged();
};

// The tray presence of this process: the X display's XEmbed tray and the session bus's
// StatusNotifierWatcher, settling on `clock`; or the scripted fake (settled, with a host) when
// RAVLO_TRAY_BACKEND=fake. `clock` must outlive the presence. A QGuiApplication on Qt's xcb
// platform must exist for the XEmbed tray to count: only then can an XEmbed tray show our icon.
std::unique_ptr<TrayPresence> createTrayPresence(Clock &clock, QObject *parent = nullptr);

} // namespace ravlo
