#include "AccountState.h"

namespace ravlo {

AccountState::AccountState(State state, QObject *parent) : QObject(parent), state_(state)
{}

void AccountState::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged();
}

} // namespace ravlo
