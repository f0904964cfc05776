#pragma once

#include <cstdint>
#include <string>

namespace ravlo::helper {

class Database;

// How one capture ended ("report_capture").
struct CaptureReport {
    std::string outcome; // "transcribing", "discarded" or "empty"
    std::int64_t samples = 0;
    double seconds = 0;
    double peakDb = 0;
    double speechSeconds = 0;
    std::int64_t frames = 0;
    bool detectedSpeech = false;
    std::string reason;
};

// How one insertion went ("report_insertion").
struct InsertionReport {
    bool inserted = false;
    std::int64_t characters = 0;
    std::string app;
    std::string strategy;
};

// What the application sees of itself ("report_client_state").
struct ClientState {
    bool microphone = false;
    bool accessibility = false;
    bool hotkeyArmed = false;
    std::string trigger;
    bool operator==(const ClientState &) const = default;
};

// The application's reports. Every function takes the database lock.
class ReportTable {
public:
    explicit ReportTable(Database &db) : db_(db) {}

    void addCapture(const CaptureReport &report, double at);
    void addInsertion(const InsertionReport &report, double at);
    // Keeps only the latest state; writes only when it differs from the one stored.
    void setClientState(const ClientState &state, double at);
    std::int64_t captureCount();
    std::int64_t insertionCount();

private:
    Database &db_;
};

} // namespace ravlo::helper
