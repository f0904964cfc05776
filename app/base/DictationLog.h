#pragma once

#include "AppContext.h"
#include "clock/Clock.h"

#include <QFuture>
#include <QString>

#include <optional>

namespace ravlo {

// The dictation log: a plain-text diagnostic file, logs/dictation.log in the data folder, that
// records line by line how each dictation went (timeline marks, insertion notes, live typing,
// the stale accessibility grant). It is written for a person; the program never reads it back.
//
// Every line is "<UTC time, ISO 8601 to the second>Z  <text>\n" in UTF-8. Writers build the
// complete line with the *Line functions (or insertionNote) and hand it to append() with the
// location and kSizeLimit. A file grown past the limit is moved to "<file>.1" (one old copy at
// most) and the line starts a new file.
//
// "Character" in counts and kinds means a user-perceived character (a grapheme cluster), so
// "\r\n" is one character.
class DictationLog {
public:
    DictationLog() = delete;

    // Size limit in bytes passed by every writer (4 MiB).
    static constexpr qint64 kSizeLimit = 4'194'304;

    // Appends `text` (a complete line, already ending in a line feed) as UTF-8 to `file`.
    // When the file held more than `limit` bytes before the append (with limit 0: whenever it
    // is not empty; a negative limit counts as 0), it is first moved to "<file>.1", replacing
    // an older copy. The file is created with mode 0600 when missing, its folder (and any
    // missing folder above it) with mode 0700; when they cannot be made the line is dropped
    // without notice. The line is always appended to the file in place (O_APPEND), never by
    // rewriting it, so lines another writer appends in between stay. Never throws and
    // reports nothing. Safe from any thread: one process-wide lock is held for the whole
    // append, so lines are neither lost nor split by concurrent appends.
    static void append(const QString &text, const QString &file, qint64 limit);

    // The log file: the test override when set, else `dataFolder` + "/logs/dictation.log".
    // Worked out at each write, so a change of override or folder applies to the next line.
    static QString location(const QString &dataFolder);
    // location() of the state object's data folder (JourneyMode::dataFolder(): the journey's home
    // during a journey, else Paths::dataFolder()).
    static QString location();
    // Replaces the location of every writer (std::nullopt restores it). Safe from any thread.
    static void setLocationForTesting(std::optional<QString> file);

    // "2025-01-31T09:15:02Z": UTC, whole seconds (truncated), "Z" suffix.
    static QString timestamp(Clock::WallTime at);
    // timestamp(at) + two spaces + text + line feed.
    static QString line(const QString &text, Clock::WallTime at = Clock::system().wallNow());

    // Number of user-perceived characters (grapheme clusters) in `text`.
    static qsizetype characterCount(const QString &text);

    // Timeline mark: label + two spaces + "+" + whole milliseconds of `elapsed` (truncated) +
    // "ms", as a complete line.
    static QString markLine(const QString &label, Clock::Duration elapsed,
                            Clock::WallTime at = Clock::system().wallNow());
    // Formats the mark for the time from `start` to clock.now() at once (on the caller's
    // thread, which must be the clock's) and appends it to `file` with kSizeLimit on the
    // thread pool. Returns at once; the future finishes when the line is written. Marks made
    // close together may land in either order.
    static QFuture<void> mark(const QString &label, Clock::Instant start, const Clock &clock,
                              const QString &file = location());

    // The insertion note, as a complete line: "insertion app=<bundle identifier or ?>
    // before=<description> after=<description> last=<kind> read=<source>
    // leading_space=<yes|no> via=<path>". A description is "unknown" (not read), "empty" or
    // "<n> chars"; the kind is that of the last character before the caret (lastCharacterKind).
    // leading_space is "yes" when the first character of `formatted` is exactly U+0020.
    static QString insertionNote(const AppContext &context, const QString &formatted, const QString &path,
                                 const QString &source, Clock::WallTime at = Clock::system().wallNow());
    // "unknown", "empty" or "<character count> chars".
    static QString describeText(const std::optional<QString> &text);
    // Kind of the last character of `text`, tested in this order: "none" (unset or empty),
    // "newline" (exactly LF, CR, U+2028 or U+2029), "space" (other whitespace), "letter",
    // "digit" (letter and digit by the Unicode category of the character's first code point),
    // "stop" (".", "!" or "?"), "object" (U+FFFC), else "mark".
    static QString lastCharacterKind(const std::optional<QString> &text);

    // "live typing finished: complete" or "live typing finished: not typed, <reason> after
    // <typed> of <final> characters", where reason is `stopReason` or "stopped"; then, when
    // lateAnswers > 0, ", the field answered late <n> time" with "s" unless n is 1.
    static QString liveTypingFinishedLine(bool complete, const std::optional<QString> &stopReason,
                                          qsizetype typedCharacters, qsizetype finalCharacters, qint64 lateAnswers,
                                          Clock::WallTime at = Clock::system().wallNow());
    // "live typing: <route>" ("keystrokes" or "accessibility"), or "live typing: no field to
    // type into" when no typer could be made (route unset).
    static QString liveTypingStartedLine(const std::optional<QString> &route,
                                         Clock::WallTime at = Clock::system().wallNow());
    // "live typing stopped: <stopReason or unknown> after <typed> characters".
    static QString liveTypingStoppedLine(const std::optional<QString> &stopReason, qsizetype typedCharacters,
                                         Clock::WallTime at = Clock::system().wallNow());
    // The accessibility grant is on in Settings but the accessibility bus refuses us.
    static QString staleGrantLine(Clock::WallTime at = Clock::system().wallNow());
};

} // namespace ravlo
