#pragma once

namespace ravlo::helper {

class Dispatcher;
struct EngineServices;

// The application's reports: "report_capture", "report_insertion", "report_client_state"
// (stored) and "record_utterance" (marks a kept dictation as typed into its field).
class ReportOps {
public:
    static void registerInto(Dispatcher &dispatcher, EngineServices &services);
};

} // namespace ravlo::helper
