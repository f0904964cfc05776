#pragma once

#include "base/AppContext.h"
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
// The same record stands in for the text before the caret of a field that cannot be read (no
// accessibility bus, no focused element, a read that failed): typedBefore() gives the end of
// what was typed into that window, so that the next dictation is spaced and capitalised after
// it as after a field's own text.
//
// Characters are user-perceived characters (grapheme clusters; see TextClusters). Nothing is
// persisted. GUI thread only.
class InsertionJournal {
public:
    struct Entry {
        QString text;                            // as it was typed
        Clock::WallTime at;                      // when it was recorded
        std::optional<QString> bundleIdentifier; // the application it went into; none when unknown
        quint64 window = 0;                      // X11 id of the window it went into; 0 when unknown

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    static constexpr std::size_t kMaxEntries = 50;
    static constexpr qsizetype kMaxSubstrateCharacters = 2000;
    // Entries older than this are left out of the substrate (and dropped by it) and of
    // typedBefore(). Five minutes, as long as the correction watch trusts that an insertion
    // still sits in its field: a key press or click of the user's clears the journal sooner,
    // and the age bounds what the keys cannot show (the field emptied by its program).
    static constexpr std::chrono::seconds kMaxAge{300};
    // The most characters typedBefore() gives: the formatter and the engine judge the space and
    // the capital by the last characters, and the correction watch anchors on the last 40.
    static constexpr qsizetype kContextCharacters = 40;

    // `clock` gives the recording times and the age rule; it must outlive the journal.
    explicit InsertionJournal(const Clock &clock = Clock::system());

    // Appends `text` as typed into `bundleIdentifier` (none: unknown), into its window `window`
    // (0: unknown). An empty text is ignored. Typing into another application than the newest
    // entry's (two unknown applications are the same; unknown and known differ) first empties
    // the journal. Only the newest kMaxEntries entries are kept.
    void record(const QString &text, const std::optional<QString> &bundleIdentifier, quint64 window = 0);

    // Removes `characters` characters from the end of the journal: whole entries from the
    // newest, then the end of the next one. A count beyond the journal's total empties it; a
    // count of 0 or less changes nothing.
    void consume(qsizetype characters);

    // The recent text typed into `bundleIdentifier`: first drops every entry older than
    // kMaxAge or of another application, then joins the rest, oldest first, and returns at
    // most its last kMaxSubstrateCharacters characters (possibly empty).
    QString substrate(const std::optional<QString> &bundleIdentifier);

    // The text before the caret of `context`'s field as this application typed it: the last
    // kContextCharacters characters of the entries at most kMaxAge old typed into its window
    // (with no window known: into its application, with no window known either), joined oldest
    // first. None when the field answered (its text before the caret is known, even empty),
    // for a password field, when neither window nor application is known, or when nothing was
    // typed there within kMaxAge. The caller leaves a sensitive application out.
    std::optional<QString> typedBefore(const AppContext &context) const;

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
