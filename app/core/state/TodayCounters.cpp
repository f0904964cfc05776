/*
 * Reduces the history to today's figures in one pass: entries before the start of today and
 * recordings are skipped, the others add to the words, the seconds and a list of latencies. A
 * figure that can't be computed keeps its dash.
 */
#include "TodayCounters.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravlo {

int TodayCounters::wordCount(const QString &text)
{
    int count = 0;
    bool inWord = false;
    for (const QChar c : text) {
        const bool space = c == u' ';
        if (!space && !inWord)
            ++count;
        inWord = !space;
    }
    return count;
}

TodayCounters TodayCounters::of(const QList<HistoryEntry> &history, const QDateTime &startOfToday)
{
    TodayCounters counters;
    double seconds = 0;
    std::vector<double> latencies;
    for (const HistoryEntry &entry : history) {
        if (entry.date < startOfToday || entry.recording)
            continue;
        counters.words += wordCount(entry.text);
        seconds += entry.durationS;
        latencies.push_back(entry.latencyS);
    }
    if (latencies.empty())
        return counters;
    // Six words in 3 s give 120.
    if (seconds > 1)
        counters.wordsPerMinute = QString::number(std::llround(counters.words / seconds * 60));
    std::sort(latencies.begin(), latencies.end());
    // With an even count the upper middle value is taken: 0.4 and 2 give "2.0s".
    counters.medianLatency = QString::asprintf("%.1fs", latencies[latencies.size() / 2]);
    return counters;
}

} // namespace ravlo
