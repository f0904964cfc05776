#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QUrl>

#include <optional>

namespace ravlo::account {

// The desktop portal's OpenURI (org.freedesktop.portal.OpenURI on the session bus, the service
// org.freedesktop.portal.Desktop, started by the bus when it is not running): asks the desktop
// to open an address with the user's handler for it. The address travels inside the bus message
// only, so no process of RAVLO's carries it on a command line, where every local user can read
// it in /proc. Neither the address nor the portal's error texts (which may quote it) are logged.
//
// GUI thread; the call is asynchronous, with QtDBus's time limit for an answer.
class OpenURIPortal : public QObject {
    Q_OBJECT
public:
    enum class Answer {
        taken,   // the portal took the address
        absent,  // no portal opens addresses here: no bus, no portal, or one without OpenURI
        refused, // the portal answered with an error of its own, or not at all
    };

    // On the session bus, connected to at the first open().
    explicit OpenURIPortal(QObject *parent = nullptr);
    OpenURIPortal(QDBusConnection bus, QObject *parent = nullptr);

    // Asks the portal to open `url`, with no parent window and no options. The future ends with
    // the answer; at once (absent) when the bus is not connected. A portal object destroyed
    // before the answer cancels the future.
    QFuture<Answer> open(const QUrl &url);

private:
    std::optional<QDBusConnection> bus_;
};

} // namespace ravlo::account
