#pragma once

#include "base/AppContext.h"
#include "typing/corrections/CorrectionServices.h"

#include "clock/Clock.h"
#include "engine/protocol/CandidatesReply.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/JSONValue.h"
#include "engine/protocol/Param.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class AppState;
class Spelling;
class Timer;

// The dictation core's side of correction learning: it arms the correction watch after an
// insertion, turns every settled correction into a "record_edit" request, announces what the
// engine learned or noted from it in the learned-word toast, reports the History pane's edits
// and removals, and mirrors the engine's learned vocabulary (the dictionary and the word
// candidates), with the three operations that edit it.
//
// Pacing of in-place corrections. The "record_edit" requests of one utterance go out one at a
// time, in report order: a report that arrives while an earlier one of the same utterance is
// still unanswered waits for it. The reply to each is announced 3 s after it arrived, unless a
// newer report of that utterance comes first: that report silences the waiting announcement at
// once, and its own reply starts the wait again. So a user who fixes a word in several steps
// sees one toast, for the final state. Utterances do not wait for each other.
//
// An announcement first refreshes the dictionary (so the learned words are listed before they
// are shown), then shows its items in the toast one after another, 6.3 s apart (the toast hides
// itself after 6 s).
//
// Engine failures are never shown here: the request layer reports them, and a failed request
// counts as a reply without members (nothing is announced, a refresh keeps the old values).
//
// GUI thread only. `state`, `clock`, `sessions` and `toast` must outlive the object. Nothing
// of its own runs on once it is destroyed: replies, delays and report callbacks arriving later
// are dropped (only a removal's history refresh, which belongs to the state, still follows).
class Vocabulary : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::optional<ravlo::DictionaryReply> dictionary READ dictionary NOTIFY dictionaryChanged)
    Q_PROPERTY(std::vector<ravlo::TermCandidate> termCandidates READ termCandidates NOTIFY termCandidatesChanged)
public:
    // What the correction watch and the reports read from outside.
    struct Hooks {
        // Reads the focused element afresh, for an insertion whose context holds no focused
        // field; null when nothing is focused. Runs on Pool::context (it waits for the bus).
        // Empty: nothing is ever found.
        std::function<std::shared_ptr<const FocusedField>()> focusedElement;
        // The "english" verdicts of a correction: for the words found in only one of the two
        // texts, whether the English spell checker accepts them. Empty: SpellingVerdicts with
        // the process's spell checker (createSpelling(), loaded on first use).
        std::function<QMap<QString, bool>(const QString &before, const QString &after)> spellingVerdicts;
    };

    // The limit of the "dictionary" and "term_candidates" requests, in seconds; the others
    // have EngineRequests::kRequestTimeoutS.
    static constexpr double kRefreshTimeoutS = 10;
    // How long an in-place report's reply waits before it is announced, and the distance
    // between two toasts of one announcement.
    static constexpr std::chrono::milliseconds kAnnouncementDelay{3000};
    static constexpr std::chrono::milliseconds kToastSpacing{6300};

    // Takes every correction `sessions` report.
    Vocabulary(AppState &state, Clock &clock, CorrectionSessions &sessions, LearnedToast &toast, Hooks hooks = {},
               QObject *parent = nullptr);
    ~Vocabulary() override;

    // Called right after dictated text was typed into a field: opens a correction session on
    // the focused field, unless learning from corrections is off (then nothing at all
    // happens) or the watch is refused, which writes one line to the dictation log:
    // "correction watch not started app=<identifier or ?> reason=<reason>", the reason being
    // "no Accessibility", "nothing inserted", "a secure field" (also for the sensitive
    // applications) or "no focused field", tested in that order. Without a focused field in the
    // context, the one focused now is asked for in the background, and the session opens (or
    // the note is written) once it is known.
    void watchForCorrection(const QString &utteranceID, const QString &inserted, const AppContext &context);

    // The History pane committed an edit of entry `entryID` with the text `corrected`. When the
    // entry exists and the text changed, the entry is marked edited at once, the edit is sent
    // as "record_edit" (source "history") and its reply announced without delay. `done` runs
    // once the reply has been handled (at once when nothing is sent); not at all once this
    // object is gone.
    void reportCorrection(const QString &entryID, const QString &corrected, std::function<void()> done = {});

    // The History pane removed entry `entryID`: every entry with that id leaves the history at
    // once; "record_discard" is sent, and whatever its outcome the history is then refreshed
    // from the engine. `done` runs when that refresh has ended.
    void discard(const QString &entryID, std::function<void()> done = {});

    // Asks the engine for its dictionary and its word candidates at once (10 s each), applies
    // the dictionary's reply first and then the candidates'; a failed request keeps that
    // member's value. `done` runs when both have ended; not at all once this object is gone.
    void refreshDictionary(std::function<void()> done = {});

    // Term edits ("add_term", "remove_term", "set_term_enabled", 120 s each). Whatever the
    // engine answers, the dictionary is refreshed afterwards; `done` runs when that refresh has
    // ended.
    void addTerm(const QString &heard, const QString &meant, std::function<void()> done = {});
    void removeTerm(const QString &heard, std::function<void()> done = {});
    void setTermEnabled(const QString &heard, bool enabled, std::function<void()> done = {});
    // The user undid a learned pair in the toast: "remove_term" for `heard`, then
    // "set_term_enabled" false for it (sent whatever the first answered), then the dictionary
    // is refreshed and the log says the pair (by `meant`) will not be learned. `done` runs at
    // the end.
    void unlearn(const QString &heard, const QString &meant, std::function<void()> done = {});

    // The engine's learned terms; none until the first successful refresh. Every assignment
    // notifies.
    const std::optional<DictionaryReply> &dictionary() const { return dictionary_; }
    // The engine's word candidates; empty at first. Every assignment notifies.
    const std::vector<TermCandidate> &termCandidates() const { return termCandidates_; }

    // When the waiting announcement of an in-place correction of `utteranceID` is due, on the
    // clock; none when nothing waits for that utterance.
    std::optional<Clock::Instant> announcementDue(const QString &utteranceID) const;

signals:
    void dictionaryChanged();
    void termCandidatesChanged();

private:
    // One in-place report waiting for its turn in its utterance's chain.
    struct PendingEdit {
        QString before;
        QString after;
        QMap<QString, bool> english;
    };
    // The in-place reports of one utterance: whether one is being sent, and those behind it.
    struct Chain {
        bool sending = false;
        std::deque<PendingEdit> waiting;
    };
    struct Announcement {
        Timer *timer = nullptr; // owned by this object, single-shot
        Clock::Instant due;
    };
    // One toast to show: heard → meant, `noted` when the engine only noted the pair.
    struct Item {
        QString heard;
        QString meant;
        bool noted = false;
    };

    void reportInPlace(const QString &utteranceID, const CorrectionReport &report);
    void sendNextEdit(const QString &utteranceID);
    void editAnswered(const QString &utteranceID, const std::optional<JSONValue> &learned,
                      const std::optional<JSONValue> &noted);
    void scheduleAnnouncement(const QString &utteranceID, const std::optional<JSONValue> &learned,
                              const std::optional<JSONValue> &noted);
    void cancelAnnouncement(const QString &utteranceID);

    void announce(const std::optional<JSONValue> &learned, const std::optional<JSONValue> &noted);
    static std::vector<Item> items(const std::optional<JSONValue> &learned, const std::optional<JSONValue> &noted);
    void showItems(std::vector<Item> items, std::size_t index);

    // Sends one term edit, then refreshes the dictionary.
    void editTerm(const QString &op, const Param::Object &params, std::function<void()> done);

    QMap<QString, bool> verdicts(const QString &before, const QString &after);
    void refuseWatch(const AppContext &context, const QString &reason);
    void setDictionary(DictionaryReply dictionary);
    void setTermCandidates(std::vector<TermCandidate> candidates);

    AppState &state_;
    Clock &clock_;
    CorrectionSessions &sessions_;
    LearnedToast &toast_;
    Hooks hooks_;
    std::unique_ptr<Spelling> spelling_; // the default verdicts' spell checker, made on first use

    std::map<QString, Chain> reportChains_;
    std::map<QString, Announcement> pendingAnnouncements_;
    std::optional<DictionaryReply> dictionary_;
    std::vector<TermCandidate> termCandidates_;
};

} // namespace ravlo
