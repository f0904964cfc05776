#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
class Params;
struct EngineServices;

// Corrections and the history: "record_edit" (stores the correction, makes the corrected text
// the dictation's text and learns from it, `Learner`), "record_discard" (forgets a dictation,
// its recording, its corrections and what they noted) and "history" (the kept dictations,
// newest first).
class LearningOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json recordEdit(EngineServices &services, const Params &params);
    static nlohmann::json recordDiscard(EngineServices &services, const Params &params);
    static nlohmann::json history(EngineServices &services);

    static constexpr std::int64_t kHistoryRows = 200;
};

} // namespace ravlo::helper
