#pragma once

#include <filesystem>

namespace ravlo::helper {

class Capitals;
class Clock;
class DataFolder;
class Learner;
class LiveMemory;
class MachineInfo;
class RecognizerHost;
class RecordingFolder;
class ReportTable;
class SettingsTable;
class TermTable;
class UtteranceTable;

// Everything the operations work with, owned by `Engine`. Each member is safe to use from
// the worker threads.
struct EngineServices {
    const Clock &clock;
    const DataFolder &folder;
    UtteranceTable &utterances;
    TermTable &terms;
    ReportTable &reports;
    SettingsTable &settings;
    RecordingFolder &recordings;
    RecognizerHost &recognizer;
    const MachineInfo &machine;
    LiveMemory &live;
    Learner &learner;
    const Capitals &capitals;          // the English dictionary's capitals for the text rules
    std::filesystem::path modelFolder; // the recogniser's model files
    double startedAt = 0;              // steady seconds when the engine started
};

} // namespace ravlo::helper
