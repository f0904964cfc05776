#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
struct EngineServices;

// Disk space: "storage" (the size of the unused models in engine/models: the recogniser reads
// its model from the system's copy, so whatever lies there is unused), "prune_models" (removes
// them; needs "confirm": true) and "prune_audio" (removes every kept recording; the dictations
// stay).
class StorageOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    // Removes the unused models; answers the bytes freed.
    static std::uint64_t removeUnusedModels(EngineServices &services);
    static double gigabytes(std::uint64_t bytes); // 10^9 bytes, as disks are sold
};

} // namespace ravlo::helper
