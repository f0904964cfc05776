#pragma once

#include <QObject>
#include <QString>

namespace ravlo {

// The user's account as the rest of the application sees it: whether the user is signed in to
// the account service, and with which address. The tray panel, the setup, the main window and
// the trigger's arming read it; the account model (AccountGate, which derives from it) runs the
// sign-in flows that set it. Checking (while a stored session is being confirmed at launch)
// counts as not signed in.
//
// A plain AccountState is signed in and has nothing to check: what tests and tools hold when
// they need no account service.
//
// Every member notifies on every assignment, also of the value it already holds, and each
// notice is followed by changed(), the one signal for every change of the account (the state
// object passes it on as its own accountChanged()). GUI thread only.
class AccountState : public QObject {
    Q_OBJECT
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    Q_PROPERTY(QString accountEmail READ accountEmail NOTIFY accountEmailChanged)
public:
    enum class State { signedOut, checking, signedIn };
    Q_ENUM(State)

    explicit AccountState(State state = State::signedIn, QObject *parent = nullptr);

    State state() const { return state_; }
    bool isSignedIn() const { return state_ == State::signedIn; }
    // Each assignment of signed in then runs enteredSignedIn().
    void setState(State state);

    // The signed-in account's address; empty while it is not known.
    QString accountEmail() const { return accountEmail_; }
    void setAccountEmail(const QString &email);

    // The launch check of the stored session: once, from the state object's start. A plain
    // AccountState has nothing to check.
    virtual void start() {}

signals:
    void stateChanged();
    void accountEmailChanged();
    void changed();

protected:
    // After every assignment of signed in, before its notice.
    virtual void enteredSignedIn() {}
    // Notifies `notice` (a signal of this object), then changed().
    template <typename Derived> void announce(void (Derived::*notice)())
    {
        emit(static_cast<Derived *>(this)->*notice)();
        emit changed();
    }

private:
    State state_;
    QString accountEmail_;
};

} // namespace ravlo
