#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ravlo {

class JsonReader;

// The reply of "transcribe" and its nested records. Keys marked "required" fail the whole
// reply when absent, null or of another type; optional keys give nothing when absent or null.

// The engine's check that the voice is the user's (all required).
struct SpeakerDecision {
    QString verdict;      // "verdict"; "reject" marks a rejection
    double score = 0;     // "score"
    double threshold = 0; // "threshold"
    QString reason;       // "reason"

    static SpeakerDecision read(JsonReader &reader);
    friend bool operator==(const SpeakerDecision &, const SpeakerDecision &) = default;
};

// One voice command the engine applied.
struct FiredCommand {
    QString action;                // "action", required
    qint64 count = 0;              // "count", required
    QString describe;              // "describe", required: the text shown for it
    std::optional<QString> phrase; // "phrase"

    static FiredCommand read(JsonReader &reader);
    friend bool operator==(const FiredCommand &, const FiredCommand &) = default;
};

// What the engine did to the text after recognition (all required when "post" is present).
struct PostProcessing {
    std::vector<FiredCommand> commands; // "commands"
    std::vector<FiredCommand> overflow; // "overflow"
    std::vector<QString> termsApplied;  // "terms_applied"

    // Nothing without commands; one command's describe with its first character upper-cased;
    // otherwise "Ran N edits".
    std::optional<QString> summary() const;

    static PostProcessing read(JsonReader &reader);
    friend bool operator==(const PostProcessing &, const PostProcessing &) = default;
};

struct TranscriptionReply {
    QString text;                           // "text", required
    QString utteranceID;                    // "utterance_id", required
    double latencyS = 0;                    // "latency_s", required, seconds
    double durationS = 0;                   // "duration_s", required, seconds
    double rtf = 0;                         // "rtf", required
    std::optional<QString> adapter;         // "adapter"
    std::optional<QString> rejectedReason;  // "rejected_reason"
    std::optional<SpeakerDecision> speaker; // "speaker"
    std::optional<PostProcessing> post;     // "post"
    qint64 deleteBackwards = 0;             // "delete_backwards", required
    bool clearLastInsertion = false;        // "clear_last_insertion", required

    static TranscriptionReply read(JsonReader &reader);
    friend bool operator==(const TranscriptionReply &, const TranscriptionReply &) = default;
};

} // namespace ravlo
