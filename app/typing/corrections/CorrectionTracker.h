#pragma once

#include "typing/corrections/CorrectionWatcher.h"
#include "typing/corrections/UserKeystroke.h"

#include <QMetaType>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace ravlo {

// Decides, for one watched insertion, when the user has corrected the dictated passage and what
// the correction is. A plain value owned by the insertion's correction session and used only on
// the GUI thread: it keeps no timers and reads no field itself. The session tells it every
// keystroke (key()) and every reading of the field (reading()), and calls tick() on its timers;
// key() answers with the reads the session is to make, and the decided corrections collect in
// reports().
//
// Every time is system uptime in seconds, given by the caller. Positions in a FieldReading are
// UTF-16 offsets.
//
// A report is decided when the followed passage differs from what was last reported at one of
// these moments: one second after the last keystroke read that followed the passage, a focus or
// Return read, the field emptying after Return, the passage being lost, and the end of the
// five-minute watch. States the user undoes before such a moment are never reported.
class CorrectionTracker {
public:
    // Why a field read happens; each reason has a fixed text form (rawValue()).
    enum class ReadReason {
        key,       // "key": 0.04 s after a typing keystroke
        late,      // "late": 0.25 s after a typing keystroke
        returnKey, // "return": at the moment the Return key goes down
        after,     // "after": 20 reads, 0.02 s apart, in the 0.4 s after Return
        focus,     // "focus": the watched element has lost the keyboard focus
        poll,      // "poll": the periodic poll, and 0.25 s after a mouse click
    };

    // One snapshot of the watched field.
    struct FieldReading {
        QString text;           // the whole text of the field
        qsizetype caret = 0;    // start of the selection, never negative
        qsizetype selected = 0; // length of the selection, never negative; 0 when none
        friend bool operator==(const FieldReading &, const FieldReading &) = default;
    };

    // One decided correction: the dictated text (trimmed, the same in every report of a tracker)
    // and what the passage had become, decided at uptime `at`.
    struct Report {
        double at = 0;
        QString before;
        QString after;
        friend bool operator==(const Report &, const Report &) = default;
    };

    // A read the caller is to make: at uptime `at`, for the reason `why`.
    struct WantedRead {
        double at = 0;
        ReadReason why = ReadReason::key;
        friend bool operator==(const WantedRead &, const WantedRead &) = default;
    };

    // One recorded keystroke.
    struct TimedKey {
        double at = 0;
        UserKeystroke key;
        friend bool operator==(const TimedKey &, const TimedKey &) = default;
    };

    // The field text (of the last reading as it came, if any) when a command keystroke went down.
    struct TextBeforeCommand {
        double at = 0;
        std::optional<QString> text;
        friend bool operator==(const TextBeforeCommand &, const TextBeforeCommand &) = default;
    };

    // Delays of the reads a keystroke asks for, and the watch's rules, in seconds.
    static constexpr double kKeyReadDelay = 0.04;
    static constexpr double kLateReadDelay = 0.25;
    static constexpr double kAfterReturnStep = 0.02;
    static constexpr int kAfterReturnReads = 20;
    static constexpr double kIdleSettle = 1.0;
    static constexpr double kCommandWindow = 0.5;
    static constexpr double kWatchLength = 300.0;

    // The text form of a reason, and the reason of a text form (none for any other text; the
    // forms are case-sensitive).
    static QString rawValue(ReadReason reason);
    static std::optional<ReadReason> readReason(QStringView rawValue);

    // A tracker for `inserted` (trimmed of white space at both ends), found in the field as
    // `baseline`, whose session started at `startedAt`.
    CorrectionTracker(const QString &inserted, CorrectionWatcher::Baseline baseline, double startedAt);

    // Records one keystroke of the user in the watched field and returns the reads to make for
    // it, in time order: a `returnKey` read is meant to be made at once, the others at their
    // times. A stopped tracker still records keystrokes and asks for reads.
    std::vector<WantedRead> key(const UserKeystroke &keystroke, double at);

    // Feeds one reading of the field (none when the field could not be read) taken at `at` for
    // the reason `why`. May decide reports and may stop the tracker; ignored once stopped.
    void reading(const std::optional<FieldReading> &reading, double at, ReadReason why);

    // Timer step at `at`: settles an idle report that has fallen due (decided at its due time)
    // and ends the watch once it has lasted its five minutes.
    void tick(double at);

    // Forgets the keystrokes recorded so far, as when a click or a focus loss may have moved
    // the caret where the tracker cannot see it.
    void clearKeys();

    // `reading` as it is about to become once the typed `run` has reached the field: the run
    // replaces a selection; without one, the part of the run not yet shown right before the
    // caret is added at the caret. Unchanged for an empty run, or when none or all of the run
    // shows before the caret, or when the rest already follows the caret. Works on UTF-16
    // units; a surrogate pair cut by the caret becomes a replacement character.
    static FieldReading complete(const FieldReading &reading, const QString &run);

    // The characters typed before uptime `before` since the run was last cleared: a command
    // empties the run, a backspace takes back its last character.
    QString typedRun(double before) const;

    const QString &inserted() const { return m_inserted; }
    const CorrectionWatcher::Baseline &baseline() const { return m_baseline; }
    double startedAt() const { return m_startedAt; }
    // The passage as last followed, and as last reported (at first the inserted text).
    const QString &latest() const { return m_latest; }
    const QString &reported() const { return m_reported; }
    // Every report so far, oldest first.
    const std::vector<Report> &reports() const { return m_reports; }
    bool stopped() const { return m_stopped; }
    // When a pending idle settle falls due.
    std::optional<double> idleDue() const { return m_idleDue; }
    // The last reading taken as it came from the field.
    const std::optional<FieldReading> &lastRaw() const { return m_lastRaw; }
    const std::vector<TimedKey> &keys() const { return m_keys; }
    const std::vector<TextBeforeCommand> &beforeCommand() const { return m_beforeCommand; }

private:
    // The reading a field read stands for, and whether it replaces a field that was emptied.
    struct Effective {
        std::optional<FieldReading> reading;
        bool emptied = false;
    };

    static std::vector<WantedRead> typingReads(double at);
    std::optional<Effective> effectiveReading(const std::optional<FieldReading> &reading, ReadReason why);
    bool commandPending(const std::optional<FieldReading> &effective, double at) const;
    std::optional<QString> followInto(const std::optional<FieldReading> &effective, double at) const;

    // Reports the passage when it differs from what was last reported.
    void flush(double at);

    QString m_inserted;
    CorrectionWatcher::Baseline m_baseline;
    double m_startedAt = 0;
    QString m_latest;
    QString m_reported;
    std::vector<Report> m_reports;
    bool m_stopped = false;
    std::optional<double> m_idleDue;
    std::optional<FieldReading> m_lastRaw;
    std::vector<TimedKey> m_keys;
    std::vector<TextBeforeCommand> m_beforeCommand;
};

} // namespace ravlo

Q_DECLARE_METATYPE(ravlo::CorrectionTracker::Report)
