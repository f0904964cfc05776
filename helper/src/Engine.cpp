/*
 * Builds the engine in order of dependence: members first, then the schema, the clean-up of stored
 * files, the operations and last the background work. The tables share one database connection,
 * and `services_` carries references to the members into every operation that needs them. Requests
 * reach the operations through the dispatcher, while the rest watch and the retention sweep call
 * back into this object on their own.
 */
#include "Engine.h"

#include "InsightOps.h"
#include "LearningOps.h"
#include "LiveOps.h"
#include "Log.h"
#include "ModelOps.h"
#include "ReportOps.h"
#include "Schema.h"
#include "SpeakerOps.h"
#include "SphinxDecoder.h"
#include "StatusOps.h"
#include "StorageOps.h"
#include "TermOps.h"
#include "TranscribeOp.h"

namespace ravlo::helper {
namespace {

std::filesystem::path modelFolderOf(const Engine::Options &options)
{
    return options.modelFolder.empty() ? SphinxDecoder::defaultModelFolder() : options.modelFolder;
}

} // namespace

DecoderFactory Engine::defaultFactory(const std::filesystem::path &modelFolder)
{
    // Captures a copy of the path, so the factory does not depend on the caller's argument and
    // makes a new decoder at each call.
    return [modelFolder] { return std::make_unique<SphinxDecoder>(modelFolder); };
}

// Members are built in the order the header declares them, whatever the order here. `folder_` must
// precede `db_`, whose file lies in a folder it creates; `machine_` must precede `recognizer_`,
// whose callback reads it; and `services_` must follow everything it refers to. A new member that
// others use has to be declared above them.
Engine::Engine(Options options)
    : clock_(options.clock ? *options.clock : systemClock_), modelFolder_(modelFolderOf(options)),
      folder_(options.dataFolder), db_(folder_.storeFile().string()), utterances_(db_), terms_(db_), reports_(db_),
      settings_(db_), recordings_(folder_.recordingsFolder()), learner_(terms_, clock_),
      recognizer_(options.decoderFactory ? options.decoderFactory : defaultFactory(modelFolder_), clock_,
                  [this] { return machine_.processMemory().residentGb; }),
      capitals_(options.dictionary.empty() ? Capitals::installedDictionary() : options.dictionary),
      services_{clock_,      folder_,  utterances_, terms_,   reports_,  settings_,    recordings_,
                recognizer_, machine_, live_,       learner_, capitals_, modelFolder_, clock_.steadySeconds()}
{
    // Comes before the steps below, which already work with the tables.
    Schema::prepare(db_);
    StorageOps::sweepRecordings(utterances_, recordings_);
    // Called directly, so an exception here ends the construction, whereas the periodic sweep logs
    // it and carries on.
    StorageOps::removeExpiredRecordings(services_);
    if (settings_.removeUnusedModels())
        StorageOps::removeUnusedModels(services_);
    registerOperations();
    recognizer_.startLoading();
    restWatch_ = std::make_unique<RestWatch>(
        recognizer_, [this] { return StatusOps::restSeconds(services_); }, options.restCheckSeconds);
    retentionSweep_ =
        std::make_unique<PeriodicWork>([this] { sweepExpiredRecordings(); }, options.retentionCheckSeconds);
    Log::info("engine started; data in " + folder_.root().string());
}

Engine::~Engine()
{
    // Both hold callbacks into this object, so they go before the members those callbacks use.
    retentionSweep_.reset();
    restWatch_.reset();
}

void Engine::sweepExpiredRecordings()
{
    try {
        StorageOps::removeExpiredRecordings(services_);
    } catch (const std::exception &error) {
        Log::warning(std::string("the retention sweep failed: ") + error.what());
    }
}

void Engine::registerOperations()
{
    // Runs within the constructor, before a caller can reach `respond`, so the dispatcher's map is
    // complete before it is read.
    StatusOps::registerInto(dispatcher_, services_);
    ModelOps::registerInto(dispatcher_, services_);
    StorageOps::registerInto(dispatcher_, services_);
    TranscribeOp::registerInto(dispatcher_, services_);
    LiveOps::registerInto(dispatcher_, services_);
    ReportOps::registerInto(dispatcher_, services_);
    LearningOps::registerInto(dispatcher_, services_);
    TermOps::registerInto(dispatcher_, services_);
    InsightOps::registerInto(dispatcher_, services_);
    SpeakerOps::registerInto(dispatcher_);
}

} // namespace ravlo::helper
