#pragma once

#include <functional>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

class Database;
class Statement;

// One kept dictation.
struct Utterance {
    std::string id;
    double createdAt = 0;                  // seconds since 1970
    std::string rawText;                   // the recogniser's words, or the application's transcript
    std::string finalText;                 // the text the engine returned
    std::string text;                      // the text as it reads now, after the user's corrections
    std::optional<std::string> editedFrom; // the text as it read before the first correction
    double durationS = 0;
    double latencyS = 0;
    double speechS = 0;
    std::optional<std::string> appName;
    std::optional<std::string> appBundleId;
    std::optional<std::string> fieldKind;
    std::optional<std::string> audioFile; // file name inside recordings/, made by the engine
    bool inserted = false;
    bool edited = false;
};

// Figures of the kept dictations for the status reply.
struct CorpusFigures {
    std::int64_t utterances = 0;
    double minutes = 0;
    std::int64_t edited = 0;
    std::int64_t recordings = 0;
};

// The utterances and edits tables. Every function takes the database lock itself.
class UtteranceTable {
public:
    explicit UtteranceTable(Database &db) : db_(db) {}

    void insert(const Utterance &utterance);
    // Newest first, at most `limit`.
    std::vector<Utterance> newest(std::int64_t limit);
    // Every utterance created at or after `since`, oldest first.
    std::vector<Utterance> since(double since);
    // Every corrected utterance, newest first, at most `limit`.
    std::vector<Utterance> edited(std::int64_t limit);

    // False when no utterance has that id.
    bool markInserted(const std::string &id);
    // Records the correction and makes `after` the utterance's text. False when no utterance
    // has that id (the correction is not recorded then).
    bool recordEdit(const std::string &id, const std::string &before, const std::string &after,
                    const std::string &source, double at);
    // Removes the utterance and its edits; answers its recording's file name when it had one.
    // False in `found` when no utterance has that id.
    struct Removed {
        bool found = false;
        std::optional<std::string> audioFile;
    };
    Removed remove(const std::string &id);

    // Forgets every recording name; answers the names that were set.
    std::vector<std::string> clearRecordings();
    // Forgets the recording names of the dictations created before `cutoff` (seconds since
    // 1970); answers the names that were set.
    std::vector<std::string> clearRecordingsBefore(double cutoff);
    // The recording names the kept dictations hold.
    std::vector<std::string> recordingNames();
    // Forgets the recording name wherever a dictation holds it (its file is gone).
    void forgetRecording(const std::string &fileName);

    CorpusFigures figures();

private:
    // The utterances that the select with `tail` (its WHERE/ORDER/LIMIT part, parameters bound
    // by `bind`) finds, in its order.
    std::vector<Utterance> rows(const char *tail, const std::function<void(Statement &)> &bind);

    Database &db_;
};

} // namespace ravlo::helper
