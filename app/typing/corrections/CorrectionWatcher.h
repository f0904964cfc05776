#pragma once

#include "access/FocusedField.h"
#include "base/AppContext.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class Accessibility;
class Clock;

// The pure text logic of watching a field after an insertion: where the dictated passage sits
// in the field's text, and what it has become in a later text of the same field once the user
// edited it, and whether a watch may be armed on the focused field at all. Keeps no state;
// every operation is static and may run on any thread.
//
// Positions are UTF-16 offsets into the QString they belong to, always on character (grapheme
// cluster) boundaries. A word is a maximal run of characters none of which is white space;
// words compare equal when they are canonically equivalent (case, accents and attached
// punctuation all count).
class CorrectionWatcher {
public:
    CorrectionWatcher() = delete;

    // A range of a text, from `start` up to (not including) `end`, in UTF-16 offsets.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
        qsizetype length() const { return end - start; }
        friend bool operator==(const Range &, const Range &) = default;
    };

    // A watch armed on the field that had the focus right after an insertion.
    struct Watch {
        QString utteranceID;                           // the engine's identifier of the dictation
        std::shared_ptr<const FocusedField> element;   // the focused element; never null
        QString inserted;                              // the text that was typed
        QString anchorBefore;                          // last 40 characters before the caret, or empty
        std::chrono::system_clock::time_point takenAt; // wall-clock moment the watch was armed
    };

    // Where the dictated passage sat in one reading of the field: `passage` is only meaningful
    // together with `text`.
    struct Baseline {
        QString text;  // the whole field text of the reading
        Range passage; // where the passage sits in it
        friend bool operator==(const Baseline &, const Baseline &) = default;
    };

    // How occurrences() compares: exactly (canonically equivalent text), or loosely (case,
    // diacritics and typographic quotes ignored).
    enum class Matching { exact, loose };

    // Which words a difference keeps: `removed[k]` for old word k, `inserted[k]` for new word k.
    struct WordDifference {
        std::vector<bool> removed;
        std::vector<bool> inserted;
        friend bool operator==(const WordDifference &, const WordDifference &) = default;
    };

    // Longest texts and changes follow() works on; beyond them it gives up (none).
    static constexpr qsizetype kMaxFollowedCharacters = 200'000;
    static constexpr qsizetype kMaxChangedWords = 5'000;
    // occurrences() stops as soon as it has collected more than this many matches.
    static constexpr qsizetype kMaxOccurrences = 64;
    // Characters of the text before the caret kept as a watch's anchor.
    static constexpr qsizetype kAnchorCharacters = 40;
    // The longest a watched element's calls may wait for an answer.
    static constexpr std::chrono::milliseconds kElementTimeout{250};

    // A watch on the element that has the keyboard focus now, for `inserted` typed into the
    // field `context` describes; none, with one info line in the injection log saying why,
    // when nothing was inserted, the field is a password field or belongs to a password
    // manager, the accessibility bus is not there, or nothing has the focus. Blocks on the
    // bus (each answer bounded by the element timeout): call it off the GUI thread.
    static std::optional<Watch> watch(const QString &utteranceID, const QString &inserted, const AppContext &context,
                                      Accessibility &accessibility, const Clock &clock);

    // Where the inserted text (trimmed of white space) sits in the field text: among its exact
    // occurrences, or, when there are none, its loose ones. Without a caret the last occurrence
    // wins; otherwise the one whose end lies nearest to the caret (a UTF-16 offset, clamped
    // into the text), the earlier one on equal distance. None for an empty (or white-space-
    // only) inserted text, an empty field text, or no occurrence.
    static std::optional<Range> locatePassage(const QString &inserted, const QString &text,
                                              std::optional<qsizetype> caretUTF16);

    // What the baseline's passage has become in `later`: the old passage text when none of its
    // words changed (white space does not count), the span of `later` from the first to the
    // last word standing for the passage otherwise, and none when the passage was deleted or
    // cannot be found (a passage range holding no word, a later text over 200,000 characters,
    // or a change of more than 5,000 words on either side).
    static std::optional<QString> follow(const Baseline &baseline, const QString &later);

    // The ranges of the words of `text`, in order.
    static QList<Range> wordRanges(const QString &text);

    // Non-overlapping occurrences of `needle` in `text`, from the start, each covering whole
    // characters; at most kMaxOccurrences + 1 of them.
    static QList<Range> occurrences(const QString &needle, const QString &text, Matching matching);

    // `text` with typographic single quotes and primes (U+2018, U+2019, U+201B, U+2032) made
    // apostrophes and typographic double quotes (U+201C, U+201D, U+201F, U+2033) made quotation
    // marks; every offset stays the same.
    static QString fold(const QString &text);

    // A shortest edit script from `before` to `after` (words as numbers, equal numbers for equal
    // words). Among the shortest scripts it takes the one an edit-graph walk from the start
    // finds when it removes an old word whenever that still allows a shortest script, and else
    // keeps a word pair whenever the two are equal. Runs in time proportional to the product of
    // the lengths but in space proportional to their sum (a divide-and-conquer longest common
    // subsequence), so long changes never allocate a table of both lengths.
    static WordDifference wordDifference(const std::vector<int> &before, const std::vector<int> &after);
};

} // namespace ravlo
