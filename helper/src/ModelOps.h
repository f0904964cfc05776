#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
class Params;
struct EngineServices;

// The model and the engine's settings: "warm_up" (loads a resting model and answers once it is
// in memory), "release_model" (unloads it now), "precision" (the machine's memory and the one
// model option; "selection" sets the choice) and "config_set" (rest times, removal of unused
// models, the voice check).
class ModelOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json precision(EngineServices &services, const Params &params);
    static nlohmann::json configSet(EngineServices &services, const Params &params);

    static constexpr std::int64_t kMaxRestSeconds = 7 * 24 * 3600;
    static constexpr double kWarmUpSeconds = 60;
};

} // namespace ravlo::helper
