#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace ravlo {

class JsonReader;

// The reply of "history": the engine's record of finished dictations, newest as the engine
// orders them. Every key is required except "app_name".
struct HistoryReply {
    struct Row {
        QString id;                     // "id"
        double createdAt = 0;           // "created_at", seconds since 1 January 1970
        QString text;                   // "text"
        double durationS = 0;           // "duration_s", seconds
        double latencyS = 0;            // "latency_s", seconds
        std::optional<QString> appName; // "app_name"
        bool edited = false;            // "edited"

        static Row read(JsonReader &reader);
        friend bool operator==(const Row &, const Row &) = default;
    };

    std::vector<Row> entries; // "entries"

    static HistoryReply read(JsonReader &reader);
    friend bool operator==(const HistoryReply &, const HistoryReply &) = default;
};

} // namespace ravlo
