#pragma once

#include <QColor>
#include <QList>

#include <array>

namespace ravlo::ui {

// The mood of the animated backdrop and orb, and of the accent that goes with it.
enum class AuraMood { Calm, Listening, Writing, Learned, Attention };

inline constexpr std::array<AuraMood, 5> kAllAuraMoods{AuraMood::Calm, AuraMood::Listening, AuraMood::Writing,
                                                       AuraMood::Learned, AuraMood::Attention};

// The mood's nine opaque colours: the points of a 3 × 3 grid in reading order (top row left to
// right, then the middle row, then the bottom row). A new list on every call.
QList<QColor> auraColors(AuraMood mood);
// The mood's single accent colour.
QColor auraTint(AuraMood mood);
// "calm", "listening", "writing", "learned", "attention".
const char *auraMoodName(AuraMood mood);

} // namespace ravlo::ui
