#pragma once

// What the application benchmarks read of another process in /proc: its processor time, and
// its resident and proportional set sizes.

#include "journeys/measure/JourneyMeasure.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <unistd.h>

namespace ravlo::bench {

// User and system CPU seconds of a process so far (its ended threads included, its children
// not); none once it is gone.
inline std::optional<double> cpuSeconds(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    // The fields after the command's closing parenthesis, from the state (field 3) on.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return std::nullopt;
    const double ticks = fields[11].toDouble() + fields[12].toDouble(); // utime, stime
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

// A process's memory in MB (2^20 bytes, to one decimal): the resident set ("Rss" of
// /proc/<pid>/smaps_rollup), which counts every page it maps whole, and the proportional set
// ("Pss"), which counts its share of the pages it shares with other processes.
struct SetSizes {
    double residentMB = 0;
    double proportionalMB = 0;
};

// None once the process is gone or its figures do not read.
inline std::optional<SetSizes> setSizes(qint64 pid)
{
    using journeys::JourneyMeasure;
    const std::optional<QByteArray> rollup = JourneyMeasure::smapsRollupOf(QString::number(pid));
    if (!rollup)
        return std::nullopt;
    const std::optional<std::uint64_t> resident = JourneyMeasure::rssBytes(*rollup);
    const std::optional<std::uint64_t> proportional = JourneyMeasure::pssBytes(*rollup);
    if (!resident || !proportional)
        return std::nullopt;
    return SetSizes{JourneyMeasure::mb(*resident), JourneyMeasure::mb(*proportional)};
}

} // namespace ravlo::bench
