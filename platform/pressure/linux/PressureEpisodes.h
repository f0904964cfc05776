#pragma once

#include "clock/Clock.h"

#include <chrono>
#include <optional>

namespace ravlo {

// Groups the events of a pressure stall trigger into episodes of pressure. The kernel signals
// a trigger at most once per window (2 s) for as long as the stall lasts, so an event that
// comes less than kGap after the previous one goes on with the same episode; a longer quiet
// means the pressure had gone, and the next event begins a new episode.
class PressureEpisodes {
public:
    static constexpr std::chrono::seconds kGap{10};

    // Whether an event at `at` begins an episode (the first event always does).
    bool begins(Clock::Instant at);
    // Forgets the events seen so far.
    void reset() { last_.reset(); }

private:
    std::optional<Clock::Instant> last_;
};

} // namespace ravlo
