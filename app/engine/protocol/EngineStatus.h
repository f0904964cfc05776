#pragma once

#include <QString>

#include <optional>

namespace ravlo {

class JsonReader;

// The reply of "status" and its four parts. Every key of these records is optional: an absent
// or null key gives the default written beside its field, so a reply holding nothing but "ok"
// still gives a status. A key present with another type fails the whole reply (JsonReader).
// All compare field by field.

// The model as the engine holds it.
struct EngineDetail {
    bool loaded = false;                     // "loaded"
    QString precision = QStringLiteral("-"); // "precision"
    std::optional<QString> adapter;          // "adapter"
    std::optional<QString> adapterDetail;    // "adapter_detail"
    double loadTimeS = 0;                    // "load_time_s", seconds
    double peakMemoryGb = 0;                 // "peak_memory_gb", GB
    double activeMemoryGb = 0;               // "active_memory_gb", GB

    static EngineDetail read(JsonReader &reader);
    friend bool operator==(const EngineDetail &, const EngineDetail &) = default;
};

// The engine's background job.
struct JobStatus {
    std::optional<QString> kind;            // "kind"
    QString state = QStringLiteral("idle"); // "state"
    QString message;                        // "message"
    double started = 0;                     // "started"

    static JobStatus read(JsonReader &reader);
    friend bool operator==(const JobStatus &, const JobStatus &) = default;
};

// What the engine has collected from the user's dictations.
struct CorpusStats {
    qint64 utterances = 0;       // "utterances"
    double minutes = 0;          // "minutes"
    qint64 edited = 0;           // "edited"
    qint64 labelledPairs = 0;    // "labelled_pairs"
    qint64 pendingLabelling = 0; // "pending_labelling"

    static CorpusStats read(JsonReader &reader);
    friend bool operator==(const CorpusStats &, const CorpusStats &) = default;
};

// Residency of the engine's model.
struct LifecycleStatus {
    bool resident = false;                  // "resident"
    qint64 loads = 0;                       // "loads"
    qint64 unloads = 0;                     // "unloads"
    double lastLoadSeconds = 0;             // "last_load_seconds"
    double idleSeconds = 0;                 // "idle_seconds"
    std::optional<double> unloadsInSeconds; // "unloads_in_seconds"
    bool onBattery = false;                 // "on_battery"

    // One line for the user: "Model unloaded, it reloads when you speak"; "Model ready,
    // unloads after N min idle" (N the whole minutes of unloadsInSeconds, when it is above 0);
    // otherwise "Model ready".
    QString summary() const;

    static LifecycleStatus read(JsonReader &reader);
    friend bool operator==(const LifecycleStatus &, const LifecycleStatus &) = default;
};

struct EngineStatus {
    bool ready = false;               // "ready"
    std::optional<QString> loadError; // "load_error"
    double uptimeS = 0;               // "uptime_s", seconds
    EngineDetail engine;              // "engine"
    JobStatus job;                    // "job"
    CorpusStats corpus;               // "corpus"
    LifecycleStatus lifecycle;        // "lifecycle"

    // Whether this newly read status shows the user nothing new beside `old`, the current one
    // (the status poll publishes a status only when this is false). Never counted: the uptime,
    // the lifecycle's idle seconds, the memory figures when they moved by less than 0.05 GB,
    // and unloadsInSeconds while the lifecycle summary reads the same. No old status: false.
    bool looksTheSame(const std::optional<EngineStatus> &old) const;

    static EngineStatus read(JsonReader &reader);
    friend bool operator==(const EngineStatus &, const EngineStatus &) = default;
};

} // namespace ravlo
