/*
 * Turns a listening flag into one of two moods and keeps the widget's fixed square in step with
 * the orb's size.
 */
#include "Orb.h"

#include <cmath>

namespace ravlo::ui {

Orb::Orb(double size, QWidget *parent) : AuraOrb(parent)
{
    setMood(AuraMood::Calm);
    setSize(size);
}

void Orb::setListening(bool listening)
{
    listening_ = listening;
    setMood(listening ? AuraMood::Listening : AuraMood::Calm);
}

void Orb::setSize(double size)
{
    setOrbSize(size);
    // Rounded up so that a fractional size still fits: 38.5 gives a widget of 39 × 39.
    const int side = int(std::ceil(orbSize()));
    setFixedSize(side, side);
}

} // namespace ravlo::ui
