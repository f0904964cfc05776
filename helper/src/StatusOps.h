#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
struct EngineServices;

// "status": whether the engine is ready, its model, its background job (the model load), what
// it has collected and the model's residency.
class StatusOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    static nlohmann::json status(EngineServices &services);
    // The rest time that applies now: on battery or plugged in.
    static double restSeconds(EngineServices &services);
    // Key of the one precision option: the US English model.
    static constexpr const char *kModelKey = "en-us";
};

} // namespace ravlo::helper
