#pragma once

#include <QObject>

namespace ravlo {

// Whether the user is signed in to the account service: what the tray panel, the setup and
// the trigger's arming ask of the account. The sign-in code sets it; checking (while a stored
// session is being confirmed) counts as not signed in. A new object is signed in, which is
// what the application holds while it has no sign-in of its own. GUI thread only.
class AccountState : public QObject {
    Q_OBJECT
public:
    enum class State { signedOut, checking, signedIn };

    explicit AccountState(State state = State::signedIn, QObject *parent = nullptr);

    State state() const { return state_; }
    bool isSignedIn() const { return state_ == State::signedIn; }
    // Notifies only when the state changes.
    void setState(State state);

signals:
    void stateChanged();

private:
    State state_;
};

} // namespace ravlo
