#include "InsertionJournal.h"

#include "text/TextClusters.h"

#include <algorithm>

namespace ravlo {

InsertionJournal::InsertionJournal(const Clock &clock) : clock_(clock)
{}

void InsertionJournal::record(const QString &text, const std::optional<QString> &bundleIdentifier)
{
    if (text.isEmpty())
        return;
    if (!entries_.empty() && entries_.back().bundleIdentifier != bundleIdentifier)
        entries_.clear();
    entries_.push_back({text, clock_.wallNow(), bundleIdentifier});
    while (entries_.size() > kMaxEntries)
        entries_.pop_front();
}

void InsertionJournal::consume(qsizetype characters)
{
    qsizetype left = characters;
    while (left > 0 && !entries_.empty()) {
        Entry &newest = entries_.back();
        const qsizetype held = TextClusters::count(newest.text);
        if (left >= held) {
            entries_.pop_back();
            left -= held;
        } else {
            newest.text = TextClusters::withoutLast(newest.text, left);
            left = 0;
        }
    }
}

QString InsertionJournal::substrate(const std::optional<QString> &bundleIdentifier)
{
    prune(bundleIdentifier);
    QString joined;
    for (const Entry &entry : entries_)
        joined += entry.text;
    return TextClusters::last(joined, kMaxSubstrateCharacters);
}

void InsertionJournal::prune(const std::optional<QString> &bundleIdentifier)
{
    const Clock::WallTime oldest = clock_.wallNow() - kMaxAge;
    std::erase_if(entries_,
                  [&](const Entry &entry) { return entry.at < oldest || entry.bundleIdentifier != bundleIdentifier; });
}

} // namespace ravlo
