/*
 * Follows one inserted text in its field for a limited time and reports how the user changed it.
 * findBaseline() reads the field until the inserted passage is located, which creates tracker_;
 * before that, keystrokes and focus losses are ignored. From then on polls, keystrokes and lost
 * focus queue reads on the bus, readArrived() hands the results to the tracker, and deliver()
 * emits the reports it has settled. The session and its bus jobs share field_, whose finished flag
 * makes waiting jobs skip their read. finish() takes effect once and leaves a summary line.
 */
#include "CorrectionSession.h"

#include "base/Log.h"
#include "typing/text/DictationNote.h"

#include "access/FocusedField.h"
#include "clock/Clock.h"
#include "tasks/SerialWork.h"
#include "tasks/Tasks.h"
#include "text/TextClusters.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ravlo {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kElementTimeout = CorrectionWatcher::kElementTimeout;

// Whether `text` holds at most as many characters as the follower works on.
bool withinFollowLimit(const QString &text)
{
    // A character takes at least one UTF-16 unit, so a text within the limit in units is within it
    // in characters too, and only longer texts need the scan.
    if (text.size() <= CorrectionWatcher::kMaxFollowedCharacters)
        return true;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() > 0) {
        if (++characters > CorrectionWatcher::kMaxFollowedCharacters)
            return false;
    }
    return true;
}

QString formatSeconds(double seconds)
{
    return QString::asprintf("%.2fs", seconds);
}

} // namespace

// startedAt_ is set by calling uptime(), which reads clock_, so clock_ must stay declared ahead of
// it in the class. With a null field the default element stays in place and the baseline attempts
// run on that.
CorrectionSession::CorrectionSession(QString utteranceID, QString inserted, std::shared_ptr<const FocusedField> field,
                                     QString appID, std::shared_ptr<const FieldReader> reader, SerialWork &bus,
                                     Clock &clock, QObject *parent)
    : QObject(parent), utteranceID_(std::move(utteranceID)), inserted_(std::move(inserted)), appID_(std::move(appID)),
      reader_(std::move(reader)), bus_(bus), clock_(clock), field_(std::make_shared<FieldReader::Field>()),
      startedAt_(uptime())
{
    if (field) {
        field_->element = field->element;
        field_->pid = field->pid;
    }
    if (AccessibleElement::Token *token = field_->element.token())
        token->setTimeout(kElementTimeout);
}

CorrectionSession::~CorrectionSession()
{
    // A job still queued holds field_ by shared pointer and can run after the session is gone;
    // this flag makes it return before it reads the element.
    field_->finished = true;
}

double CorrectionSession::uptime() const
{
    return Clock::seconds(clock_.now().time_since_epoch());
}

// Runs `action` at uptime `when`. One that is already due runs inside this call and not from a
// timer, so callers must have their own state in order first.
void CorrectionSession::at(double when, std::function<void()> action)
{
    const double delay = when - uptime();
    if (delay <= 0) {
        action();
        return;
    }
    clock_.singleShot(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delay)), this,
                      std::move(action));
}

// --- reads on the bus ---

void CorrectionSession::queueRead(Moving moving, bool checkFocus, std::function<void(const Arrival &)> arrived)
{
    // The job captures shared pointers and plain values but not the session, which may be
    // destroyed meanwhile; what the session needs to know comes back in the Arrival.
    QFuture<Arrival> work = bus_.run([reader = reader_, field = field_, moving, checkFocus] {
        Arrival arrival;
        if (field->finished) {
            arrival.skipped = true;
            return arrival;
        }
        if (checkFocus) {
            const AccessibleElement focused = reader->focused();
            if (!focused.isNull())
                arrival.focused = focused == field->element;
        }
        arrival.read = reader->read(field->element);
        if (arrival.read.reading) {
            // Only an unbroken run of failures counts towards a move, so one good read starts the
            // count again.
            field->failuresInARow = 0;
            return arrival;
        }
        if (moving == Moving::never)
            return arrival;
        // A field that keeps failing may have been left for another one of the application:
        // the session moves there when the passage can be followed into it.
        if (moving == Moving::afterFailures && ++field->failuresInARow < kFailuresBeforeMoving)
            return arrival;
        if (auto moved = reader->movedTo(*field, moving == Moving::afterFailures)) {
            field->element = std::move(moved->first);
            field->element.token()->setTimeout(kElementTimeout);
            field->failuresInARow = 0;
            arrival.read = std::move(moved->second);
            arrival.moved = true;
        }
        return arrival;
    });
    // finished_ is checked again here because the session may have finished after the job had
    // passed its own check.
    continueOn(work, this, [this, arrived = std::move(arrived)](const Arrival &arrival) {
        if (!arrival.skipped && !finished_)
            arrived(arrival);
    });
}

// --- the baseline ---

void CorrectionSession::findBaseline(int attempt)
{
    if (finished_)
        return;
    // From the third attempt on, a field that does not read may have been left for another
    // one of the same application: the session moves there when that one reads.
    queueRead(attempt >= 2 ? Moving::toAnyReadable : Moving::never, false,
              [this, attempt](const Arrival &arrival) { baselineRead(attempt, arrival); });
}

void CorrectionSession::baselineRead(int attempt, const Arrival &arrival)
{
    if (arrival.moved)
        ++stats_.switched;
    count(arrival.read);
    const std::optional<CorrectionTracker::FieldReading> &reading = arrival.read.reading;
    // A text that is too long or lacks the passage uses up an attempt just as a failed read does.
    // The reason recorded after the last attempt depends only on whether that last read succeeded.
    if (reading && withinFollowLimit(reading->text)) {
        const std::optional<CorrectionWatcher::Range> passage =
            CorrectionWatcher::locatePassage(inserted_, reading->text, reading->caret + reading->selected);
        if (passage) {
            CorrectionWatcher::Baseline baseline{reading->text, *passage};
            tracker_.emplace(inserted_, baseline, startedAt_);
            // Written from a bus job, like the element and the failure count that the read jobs
            // change, and not directly from the session.
            bus_.run([field = field_, baseline] { field->baseline = baseline; });
            const double now = uptime();
            stats_.baselineAfter = now - startedAt_;
            qCInfo(Log::injection, "correction watch following %s in %s", qUtf8Printable(utteranceID_),
                   qUtf8Printable(appID_));
            schedulePoll(now);
            // The extra 0.01 s puts this tick past the end of the watch, so the tracker does not
            // see a time just short of it.
            scheduleTick(startedAt_ + CorrectionTracker::kWatchLength + 0.01);
            return;
        }
    }
    if (attempt >= kBaselineAttempts) {
        stats_.ended =
            reading ? QStringLiteral("dictation never found in the field") : QStringLiteral("field never readable");
        finish();
        return;
    }
    at(uptime() + kBaselineRetry, [this, attempt] { findBaseline(attempt + 1); });
}

// --- polls, ticks and reads ---

void CorrectionSession::schedulePoll(double after)
{
    if (!tracker_)
        return;
    // Counted from the planned time of the previous poll, not from when it ran, so delays do not
    // add up. No poll is planned at or after the end of the watch; the tick set in baselineRead()
    // covers that moment.
    const double next = after + (after < startedAt_ + kFastPollsFor ? kFastPoll : kSlowPoll);
    if (next >= startedAt_ + CorrectionTracker::kWatchLength)
        return;
    at(next, [this, next] { poll(next); });
}

void CorrectionSession::poll(double scheduledFor)
{
    if (finished_)
        return;
    // Taken before the read is queued, so a wait on the bus does not shift the time the tracker is
    // given.
    const double t = uptime();
    queueRead(Moving::afterFailures, hasFocus_, [this, t](const Arrival &arrival) {
        ReadReason why = ReadReason::poll;
        // A field that had the focus and has it no longer (or cannot say) is read as left.
        if (hasFocus_ && arrival.focused != true) {
            // Makes the loss a single event: later polls stop asking for the focus and keep the
            // plain poll reason until a keystroke sets this again.
            hasFocus_ = false;
            why = ReadReason::focus;
        }
        readArrived(t, why, arrival);
    });
    schedulePoll(scheduledFor);
}

void CorrectionSession::scheduleTick(double when)
{
    at(when, [this] {
        if (!tracker_ || finished_)
            return;
        tracker_->tick(uptime());
        deliver();
    });
}

void CorrectionSession::scheduleRead(double when, ReadReason why)
{
    // Requests with the same reason and the same millisecond share one read: 12.3456 and 12.3458
    // both round to 12346, so the second is dropped. The key is removed when the read starts,
    // which lets an equal request be scheduled again.
    const QString key =
        CorrectionTracker::rawValue(why) + QLatin1Char('@') + QString::number(std::llround(when * 1000.0));
    if (pendingReads_.contains(key))
        return;
    pendingReads_.insert(key);
    at(when, [this, key, why] {
        pendingReads_.remove(key);
        read(why);
    });
}

void CorrectionSession::read(ReadReason why)
{
    if (!tracker_ || finished_)
        return;
    const double t = uptime();
    queueRead(Moving::afterFailures, false, [this, t, why](const Arrival &arrival) { readArrived(t, why, arrival); });
}

void CorrectionSession::readArrived(double t, ReadReason why, const Arrival &arrival)
{
    if (!tracker_)
        return;
    if (arrival.moved)
        ++stats_.switched;
    count(arrival.read);
    if (!arrival.read.reading) {
        tracker_->reading(std::nullopt, t, why);
    } else if (later_.isEmpty()) {
        tracker_->reading(arrival.read.reading, t, why);
    } else {
        // Texts that went into the field later are cut out first, so that the tracker does not
        // take them for edits of this passage.
        QList<QString> texts;
        for (const std::shared_ptr<LaterText> &later : std::as_const(later_))
            texts.append(textToCut(*later));
        tracker_->reading(cutting(texts, *arrival.read.reading), t, why);
    }
    // After a key read the tracker may name a moment at which typing counts as idle; this tick
    // lets it decide just after that moment without waiting for the next poll.
    if (why == ReadReason::key && tracker_->idleDue())
        scheduleTick(*tracker_->idleDue() + kTickSlack);
    deliver();
}

void CorrectionSession::count(const FieldReader::Read &read)
{
    ++stats_.reads;
    if (read.reading) {
        ++stats_.viaValue;
        // Notes that the field reported something other than a bare caret at the end of the text:
        // with 10 units, caret 10 and no selection leave this unset, caret 4 sets it.
        if (read.reading->selected > 0 || read.reading->caret != read.reading->text.size())
            stats_.selection = true;
    } else {
        ++stats_.failed;
        ++stats_.errors[read.error];
    }
}

// --- the owner's calls ---

void CorrectionSession::keystroke(const UserKeystroke &keystroke, double at)
{
    if (!tracker_ || finished_)
        return;
    hasFocus_ = true;
    // The parameter `at` hides the method at() here, so delayed reads go through scheduleRead().
    // The read for Return is queued at once and is not merged with others.
    for (const CorrectionTracker::WantedRead &wanted : tracker_->key(keystroke, at)) {
        if (wanted.why == ReadReason::returnKey)
            read(ReadReason::returnKey);
        else
            scheduleRead(wanted.at, wanted.why);
    }
}

void CorrectionSession::focusLost()
{
    if (!tracker_ || finished_)
        return;
    // Cleared before the read, so that the next poll does not report the same loss a second time.
    hasFocus_ = false;
    tracker_->clearKeys();
    read(ReadReason::focus);
}

void CorrectionSession::clearKeys()
{
    if (tracker_)
        tracker_->clearKeys();
}

// --- reports and the end ---

void CorrectionSession::deliverPending()
{
    if (!tracker_)
        return;
    while (delivered_ < tracker_->reports().size()) {
        const CorrectionTracker::Report report = tracker_->reports()[delivered_];
        // The report is copied and the index moved on before the signal, so a slot that leads back
        // here does not get the same report again.
        ++delivered_;
        ++stats_.reports;
        emit reported(this, report);
    }
}

void CorrectionSession::deliver()
{
    if (!tracker_)
        return;
    deliverPending();
    if (tracker_->stopped() && !finished_) {
        // Set before finish(), which puts it into the summary.
        stats_.ended = QStringLiteral("text sent, deleted or left");
        finish();
    }
}

void CorrectionSession::finish()
{
    if (finished_)
        return;
    if (tracker_) {
        // Passes a time no earlier than the end of the watch even when the session is ended early,
        // so the tracker can settle what is still open. The reports then go out through
        // deliverPending(), because deliver() could call finish() again.
        tracker_->tick(std::max(uptime(), startedAt_ + CorrectionTracker::kWatchLength));
        deliverPending();
    }
    finished_ = true;
    field_->finished = true;
    // textToCut() prefers this stored passage, so the text can still be cut from a field once this
    // session has ended.
    if (own_)
        own_->finishedPassage = tracker_ ? tracker_->latest() : inserted_;
    const QString line = summary();
    qCInfo(Log::injection).noquote() << line;
    DictationNote::write(line, clock_.wallNow());
    emit finished(this);
}

QString CorrectionSession::summary() const
{
    const QString via = stats_.viaValue >= 1   ? QStringLiteral("value")
                        : stats_.viaRange >= 1 ? QStringLiteral("range")
                                               : QStringLiteral("none");
    return QStringLiteral("correction watch summary app=%1 found=%2 reads=%3 failed=%4 via=%5 caret=%6 "
                          "switched=%7 reported=%8 errors=%9 ended=%10")
        .arg(appID_, stats_.baselineAfter ? formatSeconds(*stats_.baselineAfter) : QStringLiteral("never"),
             QString::number(stats_.reads), QString::number(stats_.failed), via,
             stats_.selection ? QStringLiteral("yes") : QStringLiteral("no"), QString::number(stats_.switched),
             QString::number(stats_.reports), describe(stats_.errors))
        .arg(stats_.ended);
}

// --- text helpers ---

QString CorrectionSession::textToCut(const LaterText &later)
{
    // An edited text would not be found by its typed form, so the passage as last known comes
    // first, from the finished or the running session, and the typed text is the fallback.
    if (later.finishedPassage)
        return *later.finishedPassage;
    if (later.session && later.session->tracker())
        return later.session->tracker()->latest();
    return later.typed;
}

// Removes each text at its last occurrence, one after another, and shifts caret and selection to
// match. Cutting "cd" from "ab cd ef" also takes the space before it, units 2 to 5, and leaves "ab
// ef". Caret 4 with 3 selected becomes caret 2 with 2 selected: the caret falls in the cut and
// goes to its start, and the selection's end moves from 7 to 4. A text that is blank or not found
// changes nothing.
CorrectionTracker::FieldReading CorrectionSession::cutting(const QList<QString> &texts,
                                                           const CorrectionTracker::FieldReading &reading)
{
    CorrectionTracker::FieldReading result = reading;
    for (const QString &raw : texts) {
        const QString needle = raw.trimmed();
        if (needle.isEmpty())
            continue;
        qsizetype start = result.text.lastIndexOf(needle);
        if (start < 0)
            continue;
        const qsizetype end = start + needle.size();
        if (start > 0 && result.text.at(start - 1) == QLatin1Char(' '))
            --start;
        const qsizetype removed = end - start;
        const auto moved = [&](qsizetype position) {
            if (position > end)
                return position - removed;
            if (position > start)
                return start;
            return position;
        };
        const qsizetype caret = moved(result.caret);
        const qsizetype selectionEnd = moved(result.caret + result.selected);
        result.text.remove(start, removed);
        result.caret = caret;
        result.selected = std::max<qsizetype>(0, selectionEnd - caret);
    }
    return result;
}

QString CorrectionSession::describe(const QMap<int, int> &errors)
{
    if (errors.isEmpty())
        return QStringLiteral("none");
    std::vector<std::pair<int, int>> entries;
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        entries.emplace_back(it.key(), it.value());
    // Most frequent first, equal counts by ascending code: code 5 seven times and codes 3 and 8
    // twice each give "5x7,3x2,8x2".
    std::sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    QStringList parts;
    for (const auto &[code, count] : entries)
        parts.append(QStringLiteral("%1x%2").arg(code).arg(count));
    return parts.join(QLatin1Char(','));
}

} // namespace ravlo
