/*
 * Measures and frees the disk space taken by models and recordings, and brings recordings and
 * utterance rows back into agreement. Work comes in through request handlers or through direct
 * calls to the public functions. The bulk removals of recordings take the recordings lock, clear
 * the names in the table and only then delete the files. Stopping halfway through that order
 * leaves files that no row names, which the sweep deletes on its next run.
 */
#include "StorageOps.h"

#include "Clock.h"
#include "DataFolder.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "FolderSize.h"
#include "Log.h"
#include "RecordingFolder.h"
#include "RequestError.h"
#include "SettingsTable.h"
#include "UtteranceTable.h"

#include <set>

namespace ravlo::helper {
namespace {

nlohmann::json storage(EngineServices &s)
{
    return {{"reclaimable_gb", StorageOps::gigabytes(FolderSize::bytes(s.folder.modelsFolder()))},
            {"recordings_gb", StorageOps::gigabytes(s.recordings.bytes())}};
}

nlohmann::json pruneModels(EngineServices &s, const Params &p)
{
    // Only an explicit true gets past this check; with false, nothing is deleted and the request
    // fails.
    if (!p.boolean("confirm"))
        throw RequestError("\"params.confirm\" must be true to remove models");
    return {{"freed_gb", StorageOps::gigabytes(StorageOps::removeUnusedModels(s))}};
}

nlohmann::json pruneAudio(EngineServices &s)
{
    // Held until the function returns, so that clearing the rows and deleting the files form one
    // step for other code that takes this lock.
    const auto lock = s.recordings.lock();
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

std::size_t StorageOps::removeExpiredRecordings(EngineServices &s)
{
    constexpr double kSecondsPerDay = 86400;
    const std::int64_t days = s.settings.retentionDays();
    // Leaves before the lock is taken and before a cutoff is computed; values above the constant
    // count as "never" too.
    if (days >= SettingsTable::kNeverDays)
        return 0;
    // The cutoff uses wall time, so it has to be compared with creation times in the same unit,
    // seconds since the epoch. With 30 days and a clock at 1700000000 it is 1700000000 - 2592000 =
    // 1697408000.
    const double cutoff = s.clock.wallSeconds() - static_cast<double>(days) * kSecondsPerDay;
    const auto lock = s.recordings.lock();
    std::size_t removed = 0;
    // The table call both clears the names and returns them, so this list is the only link left to
    // the files. A name whose file could not be removed is not counted.
    for (const std::string &name : s.utterances.clearRecordingsBefore(cutoff))
        removed += s.recordings.remove(name) ? 1 : 0;
    if (removed > 0)
        Log::info("removed " + std::to_string(removed) + " recordings older than " + std::to_string(days) + " days");
    return removed;
}

std::uint64_t StorageOps::removeUnusedModels(EngineServices &s)
{
    const std::uint64_t freed = FolderSize::removeContents(s.folder.modelsFolder());
    if (freed > 0)
        Log::info("removed unused models: " + std::to_string(freed) + " bytes");
    return freed;
}

// The order of the three passes matters. Drafts are placed first, so that the last pass finds
// those recordings present and leaves their names alone; run earlier, it would forget names whose
// sound was still waiting as a draft.
StorageOps::Sweep StorageOps::sweepRecordings(UtteranceTable &utterances, RecordingFolder &recordings)
{
    Sweep sweep;
    const std::vector<std::string> held = utterances.recordingNames();
    // A set gives quick lookups in the passes below and makes a name held by several rows come up
    // once.
    const std::set<std::string> heldNames(held.begin(), held.end());
    // A draft is synced to disk before its dictation's row is written, so a draft whose row
    // exists is whole.
    for (const std::string &name : recordings.draftNames()) {
        // A draft is placed only if a row holds its name and no finished recording exists yet, so
        // an existing recording is not replaced. Any other draft goes to the removal branch.
        if (heldNames.contains(name) && !recordings.contains(name) && recordings.placeDraft(name))
            ++sweep.draftsPlaced;
        else if (recordings.removeDraft(name))
            ++sweep.draftsRemoved;
    }
    for (const std::string &name : recordings.recordingNames()) {
        if (!heldNames.contains(name) && recordings.remove(name))
            ++sweep.orphansRemoved;
    }
    for (const std::string &name : heldNames) {
        if (!recordings.contains(name)) {
            utterances.forgetRecording(name);
            ++sweep.namesForgotten;
        }
    }
    if (sweep.orphansRemoved > 0 || sweep.draftsRemoved > 0)
        Log::info("removed " + std::to_string(sweep.orphansRemoved) + " recordings without a dictation and " +
                  std::to_string(sweep.draftsRemoved) + " partial recordings");
    if (sweep.draftsPlaced > 0)
        Log::info("completed " + std::to_string(sweep.draftsPlaced) + " recordings of kept dictations");
    if (sweep.namesForgotten > 0)
        Log::warning(std::to_string(sweep.namesForgotten) + " kept dictations had lost their recording");
    return sweep;
}

void StorageOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("storage", [&services](const Params &) { return storage(services); });
    dispatcher.add("prune_models", [&services](const Params &p) { return pruneModels(services, p); });
    dispatcher.add("prune_audio", [&services](const Params &) { return pruneAudio(services); });
}

} // namespace ravlo::helper
