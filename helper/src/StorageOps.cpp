#include "StorageOps.h"

#include "DataFolder.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "FolderSize.h"
#include "Log.h"
#include "RecordingFolder.h"
#include "RequestError.h"
#include "UtteranceTable.h"

namespace ravlo::helper {
namespace {

nlohmann::json storage(EngineServices &s)
{
    return {{"reclaimable_gb", StorageOps::gigabytes(FolderSize::bytes(s.folder.modelsFolder()))},
            {"recordings_gb", StorageOps::gigabytes(s.recordings.bytes())}};
}

nlohmann::json pruneModels(EngineServices &s, const Params &p)
{
    if (!p.boolean("confirm"))
        throw RequestError("\"params.confirm\" must be true to remove models");
    return {{"freed_gb", StorageOps::gigabytes(StorageOps::removeUnusedModels(s))}};
}

nlohmann::json pruneAudio(EngineServices &s)
{
    s.utterances.clearRecordings();
    const std::size_t removed = s.recordings.removeAll();
    Log::info("removed " + std::to_string(removed) + " recordings");
    return {{"removed", removed}};
}

} // namespace

double StorageOps::gigabytes(std::uint64_t bytes)
{
    return static_cast<double>(bytes) / 1e9;
}

std::uint64_t StorageOps::removeUnusedModels(EngineServices &s)
{
    const std::uint64_t freed = FolderSize::removeContents(s.folder.modelsFolder());
    if (freed > 0)
        Log::info("removed unused models: " + std::to_string(freed) + " bytes");
    return freed;
}

void StorageOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("storage", [&services](const Params &) { return storage(services); });
    dispatcher.add("prune_models", [&services](const Params &p) { return pruneModels(services, p); });
    dispatcher.add("prune_audio", [&services](const Params &) { return pruneAudio(services); });
}

} // namespace ravlo::helper
