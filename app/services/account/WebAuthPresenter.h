#pragma once

#include "Failure.h"

#include "outcome/Result.h"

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
// authenticate() opens the authorize address with the desktop's handler and waits until the
// account service's redirect comes back as a "ravlo://auth-callback?..." address, which the
// desktop hands to a new `ravlo` process and that process to this one over the session bus
// (receiveCallback()).
//
// Any local program can open an address of the scheme, so a callback counts only while a
// sign-in waits, once, when it carries the scheme and the state value of that sign-in. Any
// other address (a wrong or missing state, none waiting, a second one) is dropped with one log
// line that names its value keys, never the values, and the wait goes on.
//
// Every step writes its line of the sign-in trace (the steps 3a to 3d). GUI thread only; one
// long-lived object in the application, one wait at a time.
class WebAuthPresenter : public QObject {
    Q_OBJECT
public:
    explicit WebAuthPresenter(Launcher &launcher, QObject *parent = nullptr);
    ~WebAuthPresenter() override;

    // Opens `url` in the desktop's browser and waits for the callback address of `scheme`
    // carrying `state`. The future ends with that address, or with the failure cancelled
    // (cancel()), network (the desktop refused to open `url`; a second authenticate() while one
    // waits, which leaves the first waiting), or timedOut (abandon()). A presenter destroyed
    // while waiting ends the wait with cancelled.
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
    void finish(const Result<QUrl, Failure> &result);

    Launcher &launcher_;
    std::unique_ptr<Wait> wait_; // the pending sign-in; none while idle
};

} // namespace ravlo::account
