#pragma once

#include "Capitals.h"
#include "DataFolder.h"
#include "Database.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "Learner.h"
#include "LiveMemory.h"
#include "MachineInfo.h"
#include "PeriodicWork.h"
#include "RecognizerHost.h"
#include "RecordingFolder.h"
#include "ReportTable.h"
#include "RestWatch.h"
#include "SettingsTable.h"
#include "SpeechDecoder.h"
#include "SystemClock.h"
#include "TermTable.h"
#include "UtteranceTable.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace ravlo::helper {

// The whole engine but its socket: the store in the data folder, the recogniser and the English
// dictionary (both loading in the background from construction), the rest watch, the retention
// sweep of the recordings (at start and every `retentionCheckSeconds`) and every operation.
// `respond` is safe to call from several threads at once.
class Engine {
public:
    struct Options {
        std::filesystem::path dataFolder;
        std::filesystem::path modelFolder; // empty: the build's pocketsphinx model
        std::filesystem::path dictionary;  // empty: the build's English dictionary (see Capitals)
        DecoderFactory decoderFactory;     // empty: pocketsphinx on modelFolder
        const Clock *clock = nullptr;      // empty: the system clocks
        double restCheckSeconds = 1.0;
        double retentionCheckSeconds = 3600.0;
    };

    // Throws std::runtime_error when the data folder or the store cannot be opened.
    explicit Engine(Options options);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    std::string respond(std::string_view frame) const { return dispatcher_.handle(frame); }
    const Dispatcher &dispatcher() const { return dispatcher_; }
    EngineServices &services() { return services_; }
    // One retention sweep, as the hourly thread runs it: the recordings past the retention
    // period go. A failure is logged.
    void sweepExpiredRecordings();

private:
    static DecoderFactory defaultFactory(const std::filesystem::path &modelFolder);
    void registerOperations();

    SystemClock systemClock_;
    const Clock &clock_;
    std::filesystem::path modelFolder_;
    DataFolder folder_;
    Database db_;
    UtteranceTable utterances_;
    TermTable terms_;
    ReportTable reports_;
    SettingsTable settings_;
    RecordingFolder recordings_;
    MachineInfo machine_;
    LiveMemory live_;
    Learner learner_;
    RecognizerHost recognizer_;
    Capitals capitals_;
    EngineServices services_;
    Dispatcher dispatcher_;
    std::unique_ptr<RestWatch> restWatch_;
    std::unique_ptr<PeriodicWork> retentionSweep_;
};

} // namespace ravlo::helper
