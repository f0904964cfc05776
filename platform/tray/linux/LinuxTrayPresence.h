#pragma once

#include "../TrayPresence.h"

#include <QDBusConnection>

namespace ravlo {

class StatusNotifierHostWatch;
class Timer;
class XEmbedTrayWatch;

// The tray presence of a Linux desktop: the XEmbed tray of the X display (XEmbedTrayWatch) or
// a StatusNotifierItem host registered with the watcher on the session bus
// (StatusNotifierHostWatch), either of which can show a QSystemTrayIcon.
//
// The XEmbed tray counts only while the Qt application runs on the xcb platform on the display
// of $DISPLAY: an icon on another platform cannot be embedded there. This does not call
// QSystemTrayIcon::isSystemTrayAvailable(), which answers the same question but asks the session
// bus synchronously, with QtDBus's 25-second timeout, the first time: a stuck watcher would
// stall the GUI thread.
class LinuxTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    // Looks at the session bus.
    explicit LinuxTrayPresence(Clock &clock, QObject *parent = nullptr);
    // Looks at `bus` for the watcher (a bus that is not connected: the XEmbed tray alone).
    LinuxTrayPresence(Clock &clock, QDBusConnection bus, QObject *parent = nullptr);
    ~LinuxTrayPresence() override;

    bool hostAvailable() const override { return available_; }
    bool settled() const override { return settled_; }

private:
    static bool onXcb();
    void update(bool timedOut = false);

    XEmbedTrayWatch *xembed_ = nullptr; // none off the xcb platform
    StatusNotifierHostWatch *hosts_ = nullptr;
    Timer *settleTimeout_ = nullptr;
    bool available_ = false;
    bool settled_ = false;
};

} // namespace ravlo
