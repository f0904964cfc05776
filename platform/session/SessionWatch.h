#pragma once

#include <QObject>

#include <memory>

namespace ravlo {

// Whether anybody can see this session's windows, for animated views that stop while nobody
// can. Both values start true and follow the system; changed() is emitted when either of them
// changes. Besides, two moments for windows kept hidden in between uses: woke() when the
// machine has come back from sleep, workspaceChanged() when the desktop shows another
// workspace. GUI thread only.
class SessionWatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool screensAwake() const = 0;  // false while the machine sleeps or the screen saver runs
    virtual bool sessionActive() const = 0; // false while another user's session is in front

signals:
    void changed(); // either value changed
    // The machine woke from sleep (logind's PrepareForSleep(false)).
    void woke();
    // The desktop switched to another workspace (the root window's _NET_CURRENT_DESKTOP).
    void workspaceChanged();
};

// The session watch of this process: logind and the screen saver over D-Bus, or the scripted
// fake when RAVLO_SESSION_BACKEND=fake.
std::unique_ptr<SessionWatch> createSessionWatch();

} // namespace ravlo
