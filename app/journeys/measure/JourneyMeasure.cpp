/*
 * Reads memory figures from the kernel's smaps_rollup text and from the recognizer's counters, and
 * processor time from getrusage. A snapshot collects the raw byte counts and hands them to
 * measurement(), which alone decides rounding and which keys appear. Reading a file, parsing its
 * text and building the JSON are separate functions, so the last two work on given values without
 * a live process.
 */
#include "JourneyMeasure.h"

#include "engine/supervisor/EngineIdentity.h"

#include "rv.h"

#include <QFile>
#include <QList>

#include <sys/resource.h>

#include <cmath>
#include <cstddef>

namespace ravlo::journeys {

namespace {

// The figure of the line "<label>        1234 kB"; the "Pss_Anon:" lines and their kin are
// parts of the "Pss:" one.
std::optional<std::uint64_t> rollupBytes(const QByteArray &smapsRollup, const QByteArray &label)
{
    // The label includes its colon, so "Pss:" does not match a "Pss_Anon:" line.
    for (const QByteArray &line : smapsRollup.split('\n')) {
        if (!line.startsWith(label))
            continue;
        // The padding varies with the figure's width; simplified() reduces it, so "Pss:   98304
        // kB" gives the words "98304" and "kB".
        const QList<QByteArray> words = line.mid(label.size()).simplified().split(' ');
        bool number = false;
        // value() yields an empty word past the end, so a line cut short fails the check below
        // instead of reading out of range.
        const qulonglong kilobytes = words.value(0).toULongLong(&number);
        if (!number || words.value(1) != "kB")
            return std::nullopt;
        return std::uint64_t(kilobytes) * 1024;
    }
    return std::nullopt;
}

} // namespace

QJsonObject JourneyMeasure::snapshot()
{
    // Stays empty both without a known pid and when that process's file cannot be read; either way
    // the key is left out.
    std::optional<std::uint64_t> helper;
    if (const std::optional<pid_t> engine = EngineIdentity::shared().pid())
        helper = pssBytesOf(QString::number(*engine));
    std::size_t active = 0;
    std::size_t cache = 0;
    rv_memory(&active, &cache, nullptr);
    // One read serves both figures, so they describe the same moment.
    const std::optional<QByteArray> self = smapsRollupOf(QStringLiteral("self"));
    return measurement(self ? pssBytes(*self) : std::nullopt, helper, active, cache,
                       self ? rssBytes(*self) : std::nullopt);
}

double JourneyMeasure::cpuSeconds()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + double(time.tv_usec) / 1'000'000; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double JourneyMeasure::mb(std::uint64_t bytes)
{
    // Scaling by ten before rounding keeps one decimal: 262,144 bytes are 0.25 MB, 2.5 rounds to
    // 3, and the result is 0.3.
    return std::round(double(bytes) / double(1 << 20) * 10) / 10;
}

std::optional<std::uint64_t> JourneyMeasure::pssBytes(const QByteArray &smapsRollup)
{
    return rollupBytes(smapsRollup, "Pss:");
}

std::optional<std::uint64_t> JourneyMeasure::rssBytes(const QByteArray &smapsRollup)
{
    return rollupBytes(smapsRollup, "Rss:");
}

std::optional<QByteArray> JourneyMeasure::smapsRollupOf(const QString &process)
{
    QFile file(QStringLiteral("/proc/%1/smaps_rollup").arg(process));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<std::uint64_t> JourneyMeasure::pssBytesOf(const QString &process)
{
    const std::optional<QByteArray> rollup = smapsRollupOf(process);
    return rollup ? pssBytes(*rollup) : std::nullopt;
}

QJsonObject JourneyMeasure::measurement(std::optional<std::uint64_t> appBytes, std::optional<std::uint64_t> helperBytes,
                                        std::uint64_t modelActiveBytes, std::uint64_t modelCacheBytes,
                                        std::optional<std::uint64_t> appRssBytes)
{
    // "app_mb" is there even without a figure, as -1, while the two optional figures below are
    // left out.
    QJsonObject figures{
        {QStringLiteral("app_mb"), appBytes ? mb(*appBytes) : -1.0},
        {QStringLiteral("model_active_mb"), mb(modelActiveBytes)},
        {QStringLiteral("model_cache_mb"), mb(modelCacheBytes)},
    };
    if (helperBytes)
        figures.insert(QStringLiteral("helper_mb"), mb(*helperBytes));
    if (appRssBytes)
        figures.insert(QStringLiteral("app_rss_mb"), mb(*appRssBytes));
    return figures;
}

} // namespace ravlo::journeys
