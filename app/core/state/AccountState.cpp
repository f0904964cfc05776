/*
 * Setters store the value before announcing it, so listeners read the new one; on signing in, the
 * enteredSignedIn() hook runs in between.
 */
#include "AccountState.h"

namespace ravlo {

AccountState::AccountState(State state, QObject *parent) : QObject(parent), state_(state)
{}

void AccountState::setState(State state)
{
    state_ = state;
    if (state == State::signedIn)
        enteredSignedIn();
    announce(&AccountState::stateChanged);
}

void AccountState::setAccountEmail(const QString &email)
{
    accountEmail_ = email;
    announce(&AccountState::accountEmailChanged);
}

} // namespace ravlo
