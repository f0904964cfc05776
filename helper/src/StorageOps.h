#pragma once

#include <nlohmann/json.hpp>

namespace ravlo::helper {

class Dispatcher;
class RecordingFolder;
class UtteranceTable;
struct EngineServices;

// Disk space: "storage" (the size of the unused models in engine/models: the recogniser reads
// its model from the system's copy, so whatever lies there is unused), "prune_models" (removes
// them; needs "confirm": true) and "prune_audio" (removes every kept recording; the dictations
// stay).
//
// Recordings are kept for the retention period of the settings (SettingsTable::retentionDays):
// `removeExpiredRecordings` removes those of dictations older than that, at start, whenever the
// period is set ("config_set" with "storage": {"retention_days": N}) and on the engine's hourly
// retention sweep. A period of SettingsTable::kNeverDays keeps every recording.
//
// At start, `sweepRecordings` makes the recordings folder and the dictations agree again after
// an engine that was killed: no recording stays without the dictation that holds it, and no
// dictation names a recording that is not there.
class StorageOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);

    // What the sweep found and did.
    struct Sweep {
        std::size_t orphansRemoved = 0; // recordings that no dictation holds
        std::size_t draftsPlaced = 0;   // drafts whose dictation was written: put in place
        std::size_t draftsRemoved = 0;  // drafts of dictations that were never written
        std::size_t namesForgotten = 0; // dictations whose recording is missing forget its name
    };
    // Run before any request is served. Only names the engine makes are touched ("<id>.f32"
    // and "<id>.f32.part", regular files); anything else in the folder is left alone.
    static Sweep sweepRecordings(UtteranceTable &utterances, RecordingFolder &recordings);

    // Removes the recordings of dictations created more than the retention period before now
    // (the dictations stay); answers how many went.
    static std::size_t removeExpiredRecordings(EngineServices &services);

    // Removes the unused models; answers the bytes freed.
    static std::uint64_t removeUnusedModels(EngineServices &services);
    static double gigabytes(std::uint64_t bytes); // 10^9 bytes, as disks are sold
};

} // namespace ravlo::helper
