#pragma once

#include "Failure.h"
#include "OpenURIPortal.h"

#include "outcome/Result.h"

#include <QDBusConnection>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace ravlo {
class Launcher;
}

namespace ravlo::account {

// The browser step of the sign-in. On this desktop it is the user's browser and the callback:
// authenticate() opens the authorize address in the browser and waits until the account
// service's redirect comes back as a "ravlo://auth-callback?..." address, which the desktop
// hands to a new `ravlo` process and that process to this one over the session bus
// (receiveCallback()).
//
// The authorize address carries the sign-in's state, so it is opened where no other local user
// can read it: through the desktop portal's OpenURI on the session bus. Only where no portal
// serves OpenURI does it go to `xdg-open` (through the launcher), which takes it as its
// argument, on a command line; the log then says that the page went to xdg-open, never which.
//
// Any local program can open an address of the scheme, so a callback counts only while a
// sign-in waits, once, when it carries the scheme and the state value of that sign-in. Any
// other address (a wrong or missing state, none waiting, a second one) is dropped with one log
// line that names its value keys, never the values, and the wait goes on. So is a callback with
// the right state that carries a session's tokens (an access or a refresh token), with a log
// line that says why: a session comes only from the code exchange that the sign-in performs
// itself with its PKCE verifier, so another program that has learnt the state cannot slip a
// session of its own in.
//
// Every step writes its line of the sign-in trace (the steps 3a to 3d). GUI thread only; one
// long-lived object in the application, one wait at a time.
class WebAuthPresenter : public QObject {
    Q_OBJECT
public:
    // The portal on the session bus, the fallback through `launcher`.
    explicit WebAuthPresenter(Launcher &launcher, QObject *parent = nullptr);
    // The portal on `bus` (one that is not connected: the fallback at once).
    WebAuthPresenter(Launcher &launcher, QDBusConnection bus, QObject *parent = nullptr);
    ~WebAuthPresenter() override;

    // Opens `url` in the browser and waits for the callback address of `scheme` carrying
    // `state`. The future ends with that address, or with the failure cancelled (cancel()),
    // network (the portal refused `url`, or with no portal xdg-open is not installed; a second
    // authenticate() while one waits, which leaves the first waiting), or timedOut (abandon()).
    // The wait begins at once; whether the address could be opened is known once the portal has
    // answered (at once without a bus). A presenter destroyed while waiting ends the wait with
    // cancelled.
    QFuture<Result<QUrl, Failure>> authenticate(const QUrl &url, const QString &scheme, const QString &state);

    // The user gave up: the wait ends with cancelled. Nothing when none waits.
    void cancel();
    // The waiting sign-in gave up (its time limit won): the wait ends with timedOut. Nothing
    // when none waits.
    void abandon();

    bool isWaiting() const;

public slots:
    // Every callback address that reaches the application (from another copy over the session
    // bus, or this copy's command line).
    void receiveCallback(const QString &address);

private:
    struct Wait;
    void browserOpening(quint64 number, const QUrl &url, OpenURIPortal::Answer answer);
    void finish(const Result<QUrl, Failure> &result);

    Launcher &launcher_;
    OpenURIPortal portal_;
    std::unique_ptr<Wait> wait_; // the pending sign-in; none while idle
    quint64 waits_ = 0;          // the waits begun so far; each one's number tells its answers apart
};

} // namespace ravlo::account
