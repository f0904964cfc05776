/*
 * Turns keystrokes and field readings into decided corrections. reading() first lets tick() settle
 * what is due, picks the text the reading stands for, drops it while a command may still be taking
 * effect, adds characters typed but not yet shown, and has CorrectionWatcher follow the passage
 * from the baseline. The result goes into m_latest; flush() makes a report of it when it differs
 * from m_reported. Once the tracker has stopped, readings change nothing.
 */
#include "CorrectionTracker.h"

#include "text/TextClusters.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <utility>

namespace ravlo {
namespace {

using ReadReason = CorrectionTracker::ReadReason;
using FieldReading = CorrectionTracker::FieldReading;

struct ReasonName {
    ReadReason reason;
    const char *raw;
};

// Both conversions search this table, so a new ReadReason needs a row here; without one rawValue()
// gives a null string.
constexpr std::array<ReasonName, 6> kReasonNames{{
    {ReadReason::key, "key"},
    {ReadReason::late, "late"},
    {ReadReason::returnKey, "return"},
    {ReadReason::after, "after"},
    {ReadReason::focus, "focus"},
    {ReadReason::poll, "poll"},
}};

// `text` with every lone surrogate (half of a pair cut apart) made U+FFFD.
QString repaired(QString text)
{
    // A high surrogate and the low one after it are skipped together; a lone one is replaced in
    // place, so the length and the caret offsets stay valid.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text.at(i);
        if (unit.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (unit.isSurrogate())
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// The largest k, at most the run's length and the caret, such that the k units before the
// caret are the run's first k units.
qsizetype shownBeforeCaret(const QString &text, qsizetype caret, const QString &run)
{
    // Longest first: for "hello wor" with the caret at 9 and the run "world", 5 and 4 fail and 3
    // matches "wor".
    for (qsizetype k = std::min(run.size(), caret); k > 0; --k) {
        if (QStringView(text).sliced(caret - k, k) == QStringView(run).first(k))
            return k;
    }
    return 0;
}

} // namespace

QString CorrectionTracker::rawValue(ReadReason reason)
{
    for (const ReasonName &name : kReasonNames) {
        if (name.reason == reason)
            return QString::fromLatin1(name.raw);
    }
    return {};
}

std::optional<CorrectionTracker::ReadReason> CorrectionTracker::readReason(QStringView rawValue)
{
    for (const ReasonName &name : kReasonNames) {
        if (rawValue == QLatin1StringView(name.raw))
            return name.reason;
    }
    return std::nullopt;
}

// m_latest starts as the passage found in the field but m_reported as the trimmed inserted text,
// so a difference already there at the baseline can still be reported.
CorrectionTracker::CorrectionTracker(const QString &inserted, CorrectionWatcher::Baseline baseline, double startedAt)
    : m_inserted(inserted.trimmed()), m_baseline(std::move(baseline)), m_startedAt(startedAt),
      m_latest(m_baseline.text.mid(m_baseline.passage.start, m_baseline.passage.length())), m_reported(m_inserted)
{}

std::vector<CorrectionTracker::WantedRead> CorrectionTracker::typingReads(double at)
{
    // A key at 10.0 gives reads at 10.04 and 10.25. The first starts the idle wait; the second
    // only refreshes the passage.
    return {{at + kKeyReadDelay, ReadReason::key}, {at + kLateReadDelay, ReadReason::late}};
}

std::vector<CorrectionTracker::WantedRead> CorrectionTracker::key(const UserKeystroke &keystroke, double at)
{
    switch (keystroke.kind) {
    case UserKeystroke::Kind::character:
    case UserKeystroke::Kind::backspace:
        m_keys.push_back({at, keystroke});
        return typingReads(at);
    case UserKeystroke::Kind::command:
        m_beforeCommand.push_back({at, m_lastRaw ? std::optional<QString>(m_lastRaw->text) : std::nullopt});
        std::erase_if(m_beforeCommand, [at](const TextBeforeCommand &entry) { return entry.at < at - kCommandWindow; });
        m_keys.push_back({at, keystroke});
        return typingReads(at);
    case UserKeystroke::Kind::caretMove:
        // The earlier run may no longer sit before the caret, so complete() must not add it there.
        m_keys.clear();
        return {};
    case UserKeystroke::Kind::returnKey: {
        std::vector<WantedRead> reads{{at, ReadReason::returnKey}};
        for (int k = 1; k <= kAfterReturnReads; ++k)
            reads.push_back({at + kAfterReturnStep * k, ReadReason::after});
        return reads;
    }
    }
    return {};
}

void CorrectionTracker::clearKeys()
{
    m_keys.clear();
}

QString CorrectionTracker::typedRun(double before) const
{
    QString run;
    for (const TimedKey &entry : m_keys) {
        // Strict: a key with the very uptime of the read is left out. Typing a, b, backspace, c
        // gives "ac".
        if (!(entry.at < before))
            continue;
        switch (entry.key.kind) {
        case UserKeystroke::Kind::character:
            run += entry.key.text;
            break;
        case UserKeystroke::Kind::command:
            run.clear();
            break;
        case UserKeystroke::Kind::backspace:
            run = TextClusters::withoutLast(run);
            break;
        case UserKeystroke::Kind::returnKey:
        case UserKeystroke::Kind::caretMove:
            break;
        }
    }
    return run;
}

CorrectionTracker::FieldReading CorrectionTracker::complete(const FieldReading &reading, const QString &run)
{
    if (run.isEmpty())
        return reading;
    const QString &text = reading.text;
    const qsizetype caret = std::clamp<qsizetype>(reading.caret, 0, text.size());
    // For "a cat sat" with the caret at 2, 3 units selected and the run "dog", the result is "a
    // dog sat" with the caret at 5.
    if (reading.selected > 0) {
        const qsizetype end = std::min(caret + reading.selected, text.size());
        QString typed = text;
        typed.replace(caret, end - caret, run);
        return {repaired(std::move(typed)), caret + run.size(), 0};
    }
    const qsizetype shown = shownBeforeCaret(text, caret, run);
    if (shown == 0 || shown == run.size())
        return reading;
    const QStringView rest = QStringView(run).sliced(shown);
    // The text can be ahead of the caret: "hello world" with the caret still at 9 already holds
    // the "ld" that remains of "world", and inserting it would give "hello worldld".
    if (QStringView(text).sliced(caret).startsWith(rest))
        return reading;
    QString typed = text;
    typed.insert(caret, rest);
    return {repaired(std::move(typed)), caret + rest.size(), 0};
}

void CorrectionTracker::reading(const std::optional<FieldReading> &reading, double at, ReadReason why)
{
    if (m_stopped)
        return;
    // Comes before the new reading is taken in, so that an idle report already due is decided on
    // the passage as it stood.
    tick(at);
    // A watch that has just ended at this tick takes no further reading.
    if (m_stopped)
        return;
    const std::optional<Effective> effective = effectiveReading(reading, why);
    if (!effective || commandPending(effective->reading, at))
        return;
    const std::optional<QString> followed = followInto(effective->reading, at);
    if (effective->emptied) {
        if (followed)
            m_latest = *followed;
        flush(at);
        m_stopped = true;
        return;
    }
    if (!followed) {
        // Without a reading the tracker goes on; a passage that cannot be followed ends it.
        flush(at);
        if (effective->reading)
            m_stopped = true;
        return;
    }
    m_latest = *followed;
    // The other reasons only update the passage. Each followed key read moves the due time: reads
    // at 10.04 and 10.5 make it 11.5.
    if (why == ReadReason::focus || why == ReadReason::returnKey)
        flush(at);
    else if (why == ReadReason::key)
        m_idleDue = at + kIdleSettle;
}

std::optional<CorrectionTracker::Effective>
CorrectionTracker::effectiveReading(const std::optional<FieldReading> &reading, ReadReason why)
{
    const bool settling = why == ReadReason::returnKey || why == ReadReason::focus;
    if (!reading) {
        // An unreadable field only counts when the focus leaves or Return goes down.
        if (!settling)
            return std::nullopt;
        return Effective{m_lastRaw, false};
    }
    // An empty field right after Return or a focus loss (a chat field that sent its message)
    // stands for the last text it showed.
    if (reading->text.isEmpty() && m_lastRaw && (settling || why == ReadReason::after))
        return Effective{m_lastRaw, true};
    // An empty text read for key, late or poll also lands here; it cannot be followed, so unless a
    // command is pending the tracker flushes and stops.
    m_lastRaw = reading;
    return Effective{reading, false};
}

bool CorrectionTracker::commandPending(const std::optional<FieldReading> &effective, double at) const
{
    for (const TextBeforeCommand &entry : m_beforeCommand) {
        // Both ends are open: after a command at 10.0, a reading at 10.3 that shows the old text
        // is dropped, while one at 10.5 is used.
        if (!(at - kCommandWindow < entry.at && entry.at < at))
            continue;
        // The field still shows what it held before the command: it has not taken effect yet.
        if (!effective || (entry.text && *entry.text == effective->text))
            return true;
    }
    return false;
}

std::optional<QString> CorrectionTracker::followInto(const std::optional<FieldReading> &effective, double at) const
{
    if (!effective || effective->text.isEmpty())
        return std::nullopt;
    const FieldReading typed = complete(*effective, typedRun(at));
    return CorrectionWatcher::follow(m_baseline, typed.text);
}

void CorrectionTracker::tick(double at)
{
    if (m_idleDue && at >= *m_idleDue) {
        // Stamped with the due time, not the tick's: due at 11.04 and ticked at 11.3, the report
        // says 11.04.
        flush(*m_idleDue);
        m_idleDue.reset();
    }
    if (at >= m_startedAt + kWatchLength && !m_stopped) {
        flush(at);
        m_stopped = true;
    }
}

void CorrectionTracker::flush(double at)
{
    // A change undone before a flush adds nothing; one undone after its report gives a second
    // report, with the earlier text as its result.
    if (m_latest == m_reported)
        return;
    m_reports.push_back({at, m_inserted, m_latest});
    m_reported = m_latest;
}

} // namespace ravlo
