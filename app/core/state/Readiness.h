#pragma once

#include "Permissions.h"
#include "StrellState.h"
#include "core/keys/Trigger.h"

#include "engine/protocol/EngineStatus.h"

#include <QString>

#include <chrono>
#include <optional>

namespace ravlo {

// The one-time "Ready, …" announcement: when it is due and what it says.
struct Readiness {
    static constexpr std::chrono::milliseconds kShown{3500};

    // Every condition, in order: the machine is idle or shows an announcement, the user has
    // finished setup, both grants are there, the engine reports ready, and the announcement
    // has not been shown yet.
    static bool isDue(const StrellState &state, bool onboarded, const Permissions &permissions,
                      const std::optional<EngineStatus> &status, bool alreadyAnnounced);

    // The engine is loading its model: it is not ready, and its job is the model's load.
    static bool modelLoading(const EngineStatus &status);

    // "Ready, " + the trigger's action phrase with its first character lower-cased +
    // " to dictate": "Ready, hold right Ctrl to dictate".
    static QString message(const Trigger &trigger);
};

} // namespace ravlo
