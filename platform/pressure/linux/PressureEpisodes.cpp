/*
 * Compares each event with the latest one, not the episode's first, so a long stall stays one
 * episode.
 */
#include "PressureEpisodes.h"

#include <utility>

namespace ravlo {

bool PressureEpisodes::begins(Clock::Instant at)
{
    const std::optional<Clock::Instant> previous = std::exchange(last_, at);
    return !previous || at - *previous >= kGap;
}

} // namespace ravlo
