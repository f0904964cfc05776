/*
 * Holds recent insertions in a deque with the newest at the back. Recording appends there and
 * consuming cuts from there, while both readers join the texts front to back and keep the tail.
 * substrate() drops stale and foreign entries for good; typedBefore() is const and merely skips
 * them.
 */
#include "InsertionJournal.h"

#include "text/TextClusters.h"

#include <algorithm>

namespace ravlo {

InsertionJournal::InsertionJournal(const Clock &clock) : clock_(clock)
{}

void InsertionJournal::record(const QString &text, const std::optional<QString> &bundleIdentifier, quint64 window)
{
    if (text.isEmpty())
        return;
    // Comparing with the newest entry is enough, since this clearing keeps the whole journal in
    // one application.
    if (!entries_.empty() && entries_.back().bundleIdentifier != bundleIdentifier)
        entries_.clear();
    entries_.push_back({text, clock_.wallNow(), bundleIdentifier, window});
    while (entries_.size() > kMaxEntries)
        entries_.pop_front();
}

void InsertionJournal::consume(qsizetype characters)
{
    qsizetype left = characters;
    while (left > 0 && !entries_.empty()) {
        Entry &newest = entries_.back();
        const qsizetype held = TextClusters::count(newest.text);
        // With "Hello " and "world" held, consuming 6 pops "world" (5), then cuts 1 character from
        // "Hello ".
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

std::optional<QString> InsertionJournal::typedBefore(const AppContext &context) const
{
    if (context.textBeforeCursor || context.isSecureField)
        return std::nullopt;
    // An unknown window of an unknown application would match entries recorded as unknown, which
    // may come from unrelated fields.
    if (context.window == 0 && !context.bundleIdentifier)
        return std::nullopt;
    const Clock::WallTime oldest = clock_.wallNow() - kMaxAge;
    QString joined; // no entry holds an empty text
    for (const Entry &entry : entries_) {
        if (entry.at >= oldest && entry.window == context.window && entry.bundleIdentifier == context.bundleIdentifier)
            joined += entry.text;
    }
    if (joined.isEmpty())
        return std::nullopt;
    return TextClusters::last(joined, kContextCharacters);
}

void InsertionJournal::prune(const std::optional<QString> &bundleIdentifier)
{
    const Clock::WallTime oldest = clock_.wallNow() - kMaxAge;
    std::erase_if(entries_,
                  [&](const Entry &entry) { return entry.at < oldest || entry.bundleIdentifier != bundleIdentifier; });
}

} // namespace ravlo
