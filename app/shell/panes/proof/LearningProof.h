#pragma once

#include "CheckedOnYourWords.h"
#include "WeeklySeries.h"

#include <engine/protocol/EngineRequests.h>

#include <optional>

namespace ravlo::shell {

// What the proof card shows, as the pane holds it between replies: the weekly series (empty until
// an "accuracy" reply brings one) and the latest held-out check (absent until an "aes_status"
// reply brings one). The pane sends both requests each time it comes on screen and applies the
// replies in this order, "accuracy" first.
struct LearningProof {
    // The two requests: command names, sent with an empty parameter object.
    static constexpr char kAccuracyCommand[] = "accuracy";
    static constexpr char kStatusCommand[] = "aes_status";
    static constexpr double kTimeoutS = 120;

    WeeklySeries weeks;
    std::optional<CheckedOnYourWords> checked;

    // Takes the series from a reply whose "weeks" is an array; a failed request, or a reply
    // without such a "weeks", leaves the series as it was.
    void applyAccuracy(const EngineRequests::Reply<JSONValue::Object> &reply);
    // Takes the check from a reply, which may hold none (so an answer without a complete check
    // clears the one shown before); a failed request leaves the check as it was.
    void applyStatus(const EngineRequests::Reply<JSONValue::Object> &reply);

    friend bool operator==(const LearningProof &, const LearningProof &) = default;
};

} // namespace ravlo::shell
