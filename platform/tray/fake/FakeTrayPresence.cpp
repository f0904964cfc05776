/*
 * Answers from two flags; setHostAvailable() sets them and signals what changed.
 */
#include "FakeTrayPresence.h"

namespace ravlo {

FakeTrayPresence::FakeTrayPresence(Start start, QObject *parent)
    : TrayPresence(parent), available_(start == Start::WithHost), settled_(start != Start::Looking)
{}

void FakeTrayPresence::setHostAvailable(bool available)
{
    const bool changed = available != available_;
    const bool settling = !settled_;
    // Both fields change before either signal, so a slot that reads the presence sees the new
    // state.
    available_ = available;
    settled_ = true;
    if (changed)
        emit hostAvailableChanged(available);
    if (settling)
        emit settledChanged();
}

} // namespace ravlo
