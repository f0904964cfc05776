#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace ravlo::journeys {

// The journey's memory and processor figures. Memory is in MB of 2^20 bytes, rounded to one
// decimal: "app_mb" (this process), "helper_mb" (the engine this application started, only
// when its pid is known and its figure reads), "model_active_mb" and "model_cache_mb" (the
// in-process recognizer's array memory, rv_memory; 0 while nothing was ever allocated), and
// "app_rss_mb", this process's resident set size, when it reads.
//
// A process's figure is its proportional set size (the "Pss" line of /proc/<pid>/smaps_rollup):
// its private pages plus its share of the pages it shares, the closest Linux has to a
// physical footprint. The resident set size (the "Rss" line) counts every shared page whole.
//
// Reads process-wide counters and takes only the engine identity's lock: safe from any thread.
class JourneyMeasure {
public:
    JourneyMeasure() = delete;

    // The four figures above; "app_mb" is -1 when this process's figure cannot be read.
    static QJsonObject snapshot();

    // User plus system processor time of this process so far, in seconds (getrusage).
    static double cpuSeconds();

    // `bytes` in MB rounded to one decimal, halves away from zero: 3,355,443 gives 3.2.
    static double mb(std::uint64_t bytes);

    // The "Pss:" and the "Rss:" figure of a smaps_rollup text, in bytes; none when it has no
    // such line.
    static std::optional<std::uint64_t> pssBytes(const QByteArray &smapsRollup);
    static std::optional<std::uint64_t> rssBytes(const QByteArray &smapsRollup);
    // The text of /proc/<pid>/smaps_rollup ("self" for this process); none when unreadable.
    static std::optional<QByteArray> smapsRollupOf(const QString &process);
    // pssBytes of /proc/<pid>/smaps_rollup; none when unreadable.
    static std::optional<std::uint64_t> pssBytesOf(const QString &process);

    // The figures as snapshot() gives them, from what was read ("app_rss_mb" only with
    // `appRssBytes`).
    static QJsonObject measurement(std::optional<std::uint64_t> appBytes, std::optional<std::uint64_t> helperBytes,
                                   std::uint64_t modelActiveBytes, std::uint64_t modelCacheBytes,
                                   std::optional<std::uint64_t> appRssBytes = std::nullopt);
};

} // namespace ravlo::journeys
