/*
 * Maps each AuraMood to its look: nine colours for the aura, a single tint and a name. The colours
 * sit in constant grids that gridOf() picks from and auraColors() converts in their stored order.
 * The three lookups are separate switches, so a new mood needs a case in each, and a value that
 * matches no case is treated as Calm.
 */
#include "AuraMood.h"

#include "ColorPair.h"

#include <cstdint>

namespace ravlo::ui {
namespace {

using Grid = std::array<std::uint32_t, 9>;

constexpr Grid kCalm{0x2A2470, 0x8B6CF6, 0xF0628E, 0x2A2470, 0x8B6CF6, 0xFFB45A, 0x2A2470, 0x4F8CFF, 0xFF6E4A};
constexpr Grid kListening{0x8B6CF6, 0xF0628E, 0xFFB45A, 0xF0628E, 0xFF6E4A, 0xFFB45A, 0x5A3FA8, 0xF0628E, 0xFF6E4A};
constexpr Grid kWriting{0x2A2470, 0x4F8CFF, 0x5ED0E6, 0x8B6CF6, 0x4F8CFF, 0x8B6CF6, 0x4F8CFF, 0x5ED0E6, 0x5A3FA8};
constexpr Grid kLearned{0xFFB45A, 0xFFD66B, 0xFFB45A, 0xFF6E4A, 0xFFD66B, 0xFFB45A, 0xF0628E, 0xFFB45A, 0xFFD66B};
constexpr Grid kAttention{0x2A2470, 0x5A3FA8, 0xFFB45A, 0x5A3FA8, 0xFFB45A, 0xFFD66B, 0x2A2470, 0x5A3FA8, 0xFFB45A};

// The reference stays valid because the grids are constants that live as long as the program.
const Grid &gridOf(AuraMood mood)
{
    switch (mood) {
    case AuraMood::Calm:
        return kCalm;
    case AuraMood::Listening:
        return kListening;
    case AuraMood::Writing:
        return kWriting;
    case AuraMood::Learned:
        return kLearned;
    case AuraMood::Attention:
        return kAttention;
    }
    return kCalm;
}

} // namespace

QList<QColor> auraColors(AuraMood mood)
{
    QList<QColor> colors;
    colors.reserve(9);
    for (std::uint32_t hex : gridOf(mood))
        colors.append(rgb(hex));
    return colors;
}

// The tint is set apart from the grid, and those of Learned and Attention do not occur in theirs,
// so changing a grid leaves the tint as it was.
QColor auraTint(AuraMood mood)
{
    switch (mood) {
    case AuraMood::Calm:
        return rgb(0x8B6CF6);
    case AuraMood::Listening:
        return rgb(0xFF6E4A);
    case AuraMood::Writing:
        return rgb(0x4F8CFF);
    case AuraMood::Learned:
        return rgb(0xFFC14D);
    case AuraMood::Attention:
        return rgb(0xF6B544);
    }
    return rgb(0x8B6CF6);
}

// Returns string literals, which the caller must not free.
const char *auraMoodName(AuraMood mood)
{
    switch (mood) {
    case AuraMood::Calm:
        return "calm";
    case AuraMood::Listening:
        return "listening";
    case AuraMood::Writing:
        return "writing";
    case AuraMood::Learned:
        return "learned";
    case AuraMood::Attention:
        return "attention";
    }
    return "calm";
}

} // namespace ravlo::ui
