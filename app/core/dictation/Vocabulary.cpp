/*
 * Carries a user's corrections to the engine and brings back what it made of them. A typed text is
 * watched through the correction sessions, whose reports are queued per utterance and sent as
 * "record_edit" one at a time, and each answer is announced after a delay that a newer report
 * cancels. An edit made in the history takes the same request but skips the queue and the delay.
 * Announcements and term edits both pass through a refresh that reloads the dictionary and the
 * term candidates before anything is shown or called back. The queues and pending timers are plain
 * maps without locks, so calls and continuations must share one thread.
 */
#include "Vocabulary.h"

#include "base/Log.h"
#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"

#include "clock/Timer.h"
#include "spelling/Spelling.h"
#include "tasks/Tasks.h"
#include "typing/corrections/SpellingVerdicts.h"
#include "typing/insertion/AccessibilityContext.h"
#include "typing/text/DictationNote.h"

#include <QPointer>

#include <algorithm>

namespace ravlo {

namespace {

using ObjectReply = EngineRequests::Reply<JSONValue::Object>;

// A member of a successful reply; none when the request failed or the member is absent.
std::optional<JSONValue> member(const ObjectReply &reply, const QString &key)
{
    // A failed request and a reply without the key look the same to the callers: both mean there
    // is nothing to announce.
    if (!reply)
        return std::nullopt;
    const auto found = reply.value().find(key);
    if (found == reply.value().end())
        return std::nullopt;
    return found->second;
}

std::optional<JSONValue> learnedOf(const ObjectReply &reply)
{
    return member(reply, QStringLiteral("learned"));
}

std::optional<JSONValue> notedOf(const ObjectReply &reply)
{
    return member(reply, QStringLiteral("noted"));
}

// The verdicts as the "english" parameter: an object of Booleans.
Param englishParam(const QMap<QString, bool> &verdicts)
{
    Param::Object english;
    for (auto it = verdicts.cbegin(); it != verdicts.cend(); ++it)
        english.emplace(it.key(), it.value());
    return Param(std::move(english));
}

// Shared by both routes of a correction: `source` is "in_place" for a watched field and "history"
// for an edit in the history, where the entry's ID serves as the utterance ID.
Param::Object editParams(const QString &utteranceID, const QString &before, const QString &after, const char *source,
                         const QMap<QString, bool> &verdicts)
{
    return {{QStringLiteral("utterance_id"), utteranceID},
            {QStringLiteral("before"), before},
            {QStringLiteral("after"), after},
            {QStringLiteral("source"), source},
            {QStringLiteral("english"), englishParam(verdicts)}};
}

} // namespace

Vocabulary::Vocabulary(AppState &state, Clock &clock, CorrectionSessions &sessions, LearnedToast &toast, Hooks hooks,
                       QObject *parent)
    : QObject(parent), state_(state), clock_(clock), sessions_(sessions), toast_(toast), hooks_(std::move(hooks))
{
    // This connection is the only way into the in-place queue. The components are kept as
    // references, so they must outlive this object.
    connect(&sessions_, &CorrectionSessions::corrected, this, &Vocabulary::reportInPlace);
}

Vocabulary::~Vocabulary() = default;

// --- the correction watch ---

void Vocabulary::watchForCorrection(const QString &utteranceID, const QString &inserted, const AppContext &context)
{
    // With the setting off, the watch ends without a log line; the refusals below each write their
    // reason.
    if (!state_.settings().learnFromCorrections)
        return;
    // A context without a bundle identifier does not count as sensitive here; the secure-field
    // flag is still checked for it below.
    const bool sensitive = context.bundleIdentifier &&
                           AccessibilityContext::sensitiveBundleIdentifiers().contains(*context.bundleIdentifier);
    // The first failing check gives the logged reason: an empty text typed without the permission
    // is logged as "no Accessibility", not as "nothing inserted".
    if (!state_.permissionsGranted().accessibility)
        return refuseWatch(context, QStringLiteral("no Accessibility"));
    if (inserted.isEmpty())
        return refuseWatch(context, QStringLiteral("nothing inserted"));
    if (context.isSecureField || sensitive)
        return refuseWatch(context, QStringLiteral("a secure field"));

    const QString appID = context.bundleIdentifier.value_or(QStringLiteral("?"));
    // A field already found by the context read is used at once, which saves asking the bus again.
    if (context.focusedField) {
        sessions_.start(utteranceID, inserted, context.focusedField, appID);
        return;
    }
    if (!hooks_.focusedElement)
        return refuseWatch(context, QStringLiteral("no focused field"));
    // Asking the bus which element has the focus waits for its answer: off the GUI thread.
    continueOn(detached(Pool::context, hooks_.focusedElement), this,
               [this, utteranceID, inserted, appID, context](const std::shared_ptr<const FocusedField> &element) {
                   // The answer comes after this method has returned, so the lambda holds its own
                   // copies of the context and the strings. A null element means that nothing has
                   // the focus.
                   if (!element)
                       return refuseWatch(context, QStringLiteral("no focused field"));
                   sessions_.start(utteranceID, inserted, element, appID);
               });
}

// Returns nothing, so that callers can log and leave in one `return` statement.
void Vocabulary::refuseWatch(const AppContext &context, const QString &reason)
{
    DictationNote::write(QStringLiteral("correction watch not started app=%1 reason=%2")
                             .arg(context.bundleIdentifier.value_or(QStringLiteral("?")), reason),
                         clock_.wallNow());
}

// --- in-place reports ---

void Vocabulary::reportInPlace(const QString &utteranceID, const CorrectionReport &report)
{
    // The verdicts are worked out when the report arrives, not when it is sent, so a report that
    // waits in the queue keeps the verdicts for its own two texts.
    PendingEdit edit{report.before, report.after, verdicts(report.before, report.after)};
    // A newer correction of the passage silences the older one's announcement at once.
    cancelAnnouncement(utteranceID);
    // Indexing creates the chain for an utterance's first report. If a second report comes while
    // the first is on its way, it only waits here, and the answer to the first sends it. The
    // engine thus gets the edits of one utterance in the order they were made.
    Chain &chain = reportChains_[utteranceID];
    chain.waiting.push_back(std::move(edit));
    if (!chain.sending)
        sendNextEdit(utteranceID);
}

// Sends the oldest waiting report of the utterance; the chain is dropped once it is empty.
void Vocabulary::sendNextEdit(const QString &utteranceID)
{
    // Does not look at `sending` itself, so it may be called only when no request of this
    // utterance is under way.
    const auto found = reportChains_.find(utteranceID);
    if (found == reportChains_.end())
        return;
    Chain &chain = found->second;
    if (chain.waiting.empty()) {
        reportChains_.erase(found);
        return;
    }
    // Moved into a local before the pop, which destroys the queue's own element.
    const PendingEdit edit = std::move(chain.waiting.front());
    chain.waiting.pop_front();
    // Set before the request goes out, so that a report arriving meanwhile queues up instead of
    // overtaking it.
    chain.sending = true;
    continueOn(state_.requests().request(QStringLiteral("record_edit"),
                                         editParams(utteranceID, edit.before, edit.after, "in_place", edit.english),
                                         EngineRequests::kRequestTimeoutS),
               this, [this, utteranceID](const ObjectReply &reply) {
                   editAnswered(utteranceID, learnedOf(reply), notedOf(reply));
               });
}

// Also runs after a failed request, with both values empty. The chain moves on either way, so one
// failure does not hold up the edits behind it.
void Vocabulary::editAnswered(const QString &utteranceID, const std::optional<JSONValue> &learned,
                              const std::optional<JSONValue> &noted)
{
    scheduleAnnouncement(utteranceID, learned, noted);
    // Looked up afresh, because the answer arrives in a later call and no reference to the chain
    // is carried over.
    if (const auto found = reportChains_.find(utteranceID); found != reportChains_.end())
        found->second.sending = false;
    sendNextEdit(utteranceID);
}

void Vocabulary::scheduleAnnouncement(const QString &utteranceID, const std::optional<JSONValue> &learned,
                                      const std::optional<JSONValue> &noted)
{
    // At most one announcement is pending per utterance. When two answers come within the delay,
    // the second replaces the first and only its terms are shown.
    cancelAnnouncement(utteranceID);
    Timer *timer = clock_.createTimer(this);
    timer->setSingleShot(true);
    connect(timer, &Timer::timeout, this, [this, timer, utteranceID, learned, noted] {
        // The entry is removed only if it still holds this very timer, so a successor under the
        // same utterance keeps its own.
        const auto found = pendingAnnouncements_.find(utteranceID);
        if (found != pendingAnnouncements_.end() && found->second.timer == timer)
            pendingAnnouncements_.erase(found);
        // The timer is still emitting its signal here, so its deletion must wait for the event
        // loop. That also keeps the lambda's captured values valid for the call below.
        timer->deleteLater();
        announce(learned, noted);
    });
    // The due time is stored beside the timer so that announcementDue can report it.
    pendingAnnouncements_[utteranceID] = Announcement{timer, clock_.now() + kAnnouncementDelay};
    timer->start(kAnnouncementDelay);
}

void Vocabulary::cancelAnnouncement(const QString &utteranceID)
{
    const auto found = pendingAnnouncements_.find(utteranceID);
    if (found == pendingAnnouncements_.end())
        return;
    // Stopped first, because the deferred deletion alone would leave the timer running until the
    // event loop gets to it. Erasing comes last, since it invalidates `found`.
    found->second.timer->stop();
    found->second.timer->deleteLater();
    pendingAnnouncements_.erase(found);
}

// None when no announcement is waiting, whether it was never scheduled, was cancelled or has
// already been shown.
std::optional<Clock::Instant> Vocabulary::announcementDue(const QString &utteranceID) const
{
    const auto found = pendingAnnouncements_.find(utteranceID);
    if (found == pendingAnnouncements_.end())
        return std::nullopt;
    return found->second.due;
}

// --- the History pane ---

void Vocabulary::reportCorrection(const QString &entryID, const QString &corrected, std::function<void()> done)
{
    QList<HistoryEntry> history = state_.history();
    const auto entry =
        std::find_if(history.begin(), history.end(), [&](const HistoryEntry &one) { return one.id == entryID; });
    // An unknown entry or an unchanged text sends nothing, but `done` is still called, here before
    // the method returns.
    if (entry == history.end() || entry->text == corrected) {
        if (done)
            done();
        return;
    }
    // Copied now, because moving the list into the state below leaves `entry` unusable.
    const QString before = entry->text;
    // The text itself stays as it was until the next history refresh brings the engine's.
    entry->edited = true;
    state_.setHistory(std::move(history));

    // Sent outside the per-utterance chains and announced as soon as the answer is there. After a
    // failure both values are empty, so nothing is shown, and `done` still runs.
    continueOn(state_.requests().request(QStringLiteral("record_edit"),
                                         editParams(entryID, before, corrected, "history", verdicts(before, corrected)),
                                         EngineRequests::kRequestTimeoutS),
               this, [this, done = std::move(done)](const ObjectReply &reply) {
                   announce(learnedOf(reply), notedOf(reply));
                   if (done)
                       done();
               });
}

void Vocabulary::discard(const QString &entryID, std::function<void()> done)
{
    QList<HistoryEntry> history = state_.history();
    // The entry disappears from the list before the engine has answered. An unknown ID removes
    // nothing, yet the request still goes out.
    history.removeIf([&](const HistoryEntry &entry) { return entry.id == entryID; });
    state_.setHistory(std::move(history));

    // The continuation is bound to the state and captures no `this`, so the history refresh does
    // not depend on this object still being there.
    AppState *state = &state_;
    continueOn(state_.requests().request(QStringLiteral("record_discard"), {{QStringLiteral("utterance_id"), entryID}},
                                         EngineRequests::kRequestTimeoutS),
               &state_, [state, done = std::move(done)](const ObjectReply &) mutable {
                   // Also after a failure: an entry the engine still holds comes back.
                   state->refreshHistory(std::move(done));
               });
}

// --- announcements ---

void Vocabulary::announce(const std::optional<JSONValue> &learned, const std::optional<JSONValue> &noted)
{
    // Without a usable pair there is neither a toast nor a dictionary refresh.
    std::vector<Item> shown = items(learned, noted);
    if (shown.empty())
        return;
    // The refresh calls back only while this object lives.
    refreshDictionary([this, shown = std::move(shown)]() mutable { showItems(std::move(shown), 0); });
}

// The learned pairs, then the noted ones; anything but an array of objects with string
// "heard" and "meant" members yields nothing.
std::vector<Vocabulary::Item> Vocabulary::items(const std::optional<JSONValue> &learned,
                                                const std::optional<JSONValue> &noted)
{
    std::vector<Item> collected;
    const auto collect = [&collected](const std::optional<JSONValue> &value, bool isNoted) {
        const JSONValue::Array *elements = value ? value->toArray() : nullptr;
        if (!elements)
            return;
        // A malformed element is skipped by itself and the rest still count: an array holding a
        // valid pair, a number and an object without "meant" yields one item.
        for (const JSONValue &element : *elements) {
            const JSONValue::Object *pair = element.toObject();
            if (!pair)
                continue;
            const auto heard = pair->find(QStringLiteral("heard"));
            const auto meant = pair->find(QStringLiteral("meant"));
            if (heard == pair->end() || meant == pair->end())
                continue;
            const std::optional<QString> heardText = heard->second.toString();
            const std::optional<QString> meantText = meant->second.toString();
            if (heardText && meantText)
                collected.push_back({*heardText, *meantText, isNoted});
        }
    };
    collect(learned, false);
    collect(noted, true);
    return collected;
}

// Shows one toast and hands the rest to a timer. With three items, the first appears at once, the
// second after kToastSpacing and the third after twice that.
void Vocabulary::showItems(std::vector<Item> items, std::size_t index)
{
    if (index >= items.size())
        return;
    const Item &item = items[index];
    toast_.show(item.heard, item.meant, item.noted);
    // `item` refers into the vector, so it must not be used once the lambda has taken the vector
    // over. The last item starts no timer, which ends the sequence.
    if (index + 1 < items.size())
        clock_.singleShot(kToastSpacing, this, [this, items = std::move(items), index]() mutable {
            showItems(std::move(items), index + 1);
        });
}

// --- the dictionary ---

void Vocabulary::refreshDictionary(std::function<void()> done)
{
    // Both requests are issued before either answer is awaited, but the answers are applied in a
    // fixed order, the dictionary first.
    QFuture<EngineRequests::Reply<DictionaryReply>> dictionary =
        state_.requests().request<DictionaryReply>(QStringLiteral("dictionary"), {}, kRefreshTimeoutS);
    QFuture<EngineRequests::Reply<CandidatesReply>> candidates = state_.requests().request<CandidatesReply>(
        QStringLiteral("term_candidates"), {{QStringLiteral("minimum"), 1}}, kRefreshTimeoutS);

    continueOn(dictionary, this,
               [this, candidates, done = std::move(done)](const EngineRequests::Reply<DictionaryReply> &reply) mutable {
                   // A failed answer leaves the previous dictionary in place and emits no signal.
                   // The candidates are handled the same way, and `done` runs after both, whatever
                   // their outcome.
                   if (reply)
                       setDictionary(reply.value());
                   continueOn(candidates, this,
                              [this, done = std::move(done)](const EngineRequests::Reply<CandidatesReply> &reply) {
                                  if (reply)
                                      setTermCandidates(reply.value().candidates);
                                  if (done)
                                      done();
                              });
               });
}

void Vocabulary::addTerm(const QString &heard, const QString &meant, std::function<void()> done)
{
    editTerm(QStringLiteral("add_term"), {{QStringLiteral("heard"), heard}, {QStringLiteral("meant"), meant}},
             std::move(done));
}

void Vocabulary::removeTerm(const QString &heard, std::function<void()> done)
{
    editTerm(QStringLiteral("remove_term"), {{QStringLiteral("heard"), heard}}, std::move(done));
}

void Vocabulary::setTermEnabled(const QString &heard, bool enabled, std::function<void()> done)
{
    editTerm(QStringLiteral("set_term_enabled"),
             {{QStringLiteral("heard"), heard}, {QStringLiteral("enabled"), enabled}}, std::move(done));
}

void Vocabulary::unlearn(const QString &heard, const QString &meant, std::function<void()> done)
{
    // Both requests go out whatever the first one's outcome, the second after the first.
    const Param::Object forget{{QStringLiteral("heard"), heard}};
    const Param::Object disable{{QStringLiteral("heard"), heard}, {QStringLiteral("enabled"), false}};
    // Nested so that the second request leaves only once the first has been answered. Neither
    // reply is read; the refresh at the end fetches the resulting dictionary.
    continueOn(state_.requests().request(QStringLiteral("remove_term"), forget, EngineRequests::kRequestTimeoutS), this,
               [this, disable, meant, done = std::move(done)](const ObjectReply &) mutable {
                   continueOn(state_.requests().request(QStringLiteral("set_term_enabled"), disable,
                                                        EngineRequests::kRequestTimeoutS),
                              this, [this, meant, done = std::move(done)](const ObjectReply &) mutable {
                                  refreshDictionary([meant, done = std::move(done)] {
                                      qCInfo(Log::injection, "will not learn %s: the user said no",
                                             qUtf8Printable(meant));
                                      if (done)
                                          done();
                                  });
                              });
               });
}

// The common path of the single-request term edits. The reply is ignored and the dictionary is
// reloaded even after a failure, so the list follows what the engine holds; `done` runs after that
// reload.
void Vocabulary::editTerm(const QString &op, const Param::Object &params, std::function<void()> done)
{
    continueOn(state_.requests().request(op, params, EngineRequests::kRequestTimeoutS), this,
               [this, done = std::move(done)](const ObjectReply &) mutable { refreshDictionary(std::move(done)); });
}

void Vocabulary::setDictionary(DictionaryReply dictionary)
{
    // Stored before the signal, so that slots already read the new dictionary. The signal is
    // emitted even when the content is the same.
    dictionary_ = std::move(dictionary);
    emit dictionaryChanged();
}

void Vocabulary::setTermCandidates(std::vector<TermCandidate> candidates)
{
    termCandidates_ = std::move(candidates);
    emit termCandidatesChanged();
}

// --- spelling ---

QMap<QString, bool> Vocabulary::verdicts(const QString &before, const QString &after)
{
    // A supplied hook replaces the built-in check completely, and no spelling checker is then
    // created.
    if (hooks_.spellingVerdicts)
        return hooks_.spellingVerdicts(before, after);
    // Created at the first correction that needs it and kept for the later ones.
    if (!spelling_)
        spelling_ = createSpelling();
    return SpellingVerdicts::forCorrection(before, after, *spelling_);
}

} // namespace ravlo
