#pragma once

#include "clock/Clock.h"

#include <QString>

#include <chrono>
#include <deque>
#include <optional>

namespace ravlo {

// What the application has recently typed into the application most recently typed into, so
// that a spoken command can delete it again. The owner records every insertion; to delete,
// it asks substrate() for the text, deletes its characters before the caret, and then calls
// consume() with the number of characters that were really deleted (which may be fewer than
// asked for, when the deletion was capped or cut short), so that what the journal still holds
// matches what is still in the field.
//
// Characters are user-perceived characters (grapheme clusters; see TextClusters). Nothing is
// persisted. GUI thread only.
class InsertionJournal {
public:
    struct Entry {
        QString text;                            // as it was typed
        Clock::WallTime at;                      // when it was recorded
        std::optional<QString> bundleIdentifier; // the application it went into; none when unknown

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static constexpr std::size_t kMaxEntries = 50;
    static constexpr qsizetype kMaxSubstrateCharacters = 2000;
    // Entries older than this are left out of the substrate (and dropped by it).
    static constexpr std::chrono::seconds kMaxAge{300};

    // `clock` gives the recording times and the age rule; it must outlive the journal.
    explicit InsertionJournal(const Clock &clock = Clock::system());

    // Appends `text` as typed into `bundleIdentifier` (none: unknown). An empty text is
    // ignored. Typing into another application than the newest entry's (two unknown
    // applications are the same; unknown and known differ) first empties the journal. Only the
    // newest kMaxEntries entries are kept.
    void record(const QString &text, const std::optional<QString> &bundleIdentifier);

    // Removes `characters` characters from the end of the journal: whole entries from the
    // newest, then the end of the next one. A count beyond the journal's total empties it; a
    // count of 0 or less changes nothing.
    void consume(qsizetype characters);

    // The recent text typed into `bundleIdentifier`: first drops every entry older than
    // kMaxAge or of another application, then joins the rest, oldest first, and returns at
    // most its last kMaxSubstrateCharacters characters (possibly empty).
    QString substrate(const std::optional<QString> &bundleIdentifier);

    // Forgets every entry: the user typed or clicked in a field, so what was inserted may no
    // longer sit before the caret.
    void clear() { entries_.clear(); }

    // Oldest first; all of one application.
    const std::deque<Entry> &entries() const { return entries_; }

private:
    void prune(const std::optional<QString> &bundleIdentifier);

    const Clock &clock_;
    std::deque<Entry> entries_;
};

} // namespace ravlo
