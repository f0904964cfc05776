/*
 * Takes a released recording from raw samples to text in the focused field, or to an announcement
 * saying why there is none. The work is a chain of continuations on this object: context read,
 * audio encoded, field checked, request answered, then deletion, insertion and reports. A shared
 * Run travels along the chain and holds what later steps need. Its sensitive flag can be raised on
 * the way but not lowered, and it decides what is sent, kept and marked concealed. The live typer
 * belongs to the flow and is looked up again after a wait, since it may be gone by then.
 */
#include "TranscriptionStep.h"

#include "core/base/DictationLog.h"
#include "core/base/Log.h"
#include "core/base/Telemetry.h"
#include "core/state/AppState.h"
#include "core/state/FeedbackSounds.h"
#include "engine/protocol/EngineRequests.h"
#include "typing/corrections/CorrectionServices.h"
#include "typing/insertion/LiveTyper.h"

#include "clipboard/Clipboard.h"
#include "tasks/Tasks.h"
#include "typing/insertion/TextInjector.h"
#include "typing/text/InsertionJournal.h"
#include "typing/text/TextFormatter.h"

#include <QByteArray>
#include <QDateTime>
#include <QtEndian>

#include <algorithm>

namespace ravlo {

using Sound = FeedbackSounds::Sound;

// An optional without a value adds no key, while one holding an empty string is still sent. A
// context with just an application name and a field kind gives two parameters.
Param::Object contextParameters(const AppContext &context)
{
    Param::Object parameters;
    const auto add = [&parameters](const char *key, const std::optional<QString> &value) {
        if (value)
            parameters.emplace(QString::fromLatin1(key), *value);
    };
    add("app_bundle_id", context.bundleIdentifier);
    add("app_name", context.appName);
    add("window_title", context.windowTitle);
    add("context_before", context.textBeforeCursor);
    add("context_after", context.textAfterCursor);
    add("field_kind", context.fieldKind);
    return parameters;
}

// What one run keeps until its end.
struct TranscriptionStep::Run {
    Clock::Instant start;
    std::vector<float> audio; // until it is encoded for the request
    // Counted at the start because `audio` is moved away for encoding, long before emptyText
    // reports the number.
    qint64 samplesSent = 0;
    AudioCapture::Diagnostics diagnostics;
    AppContext context;
    // Set from the context read; the injector's check before sending or a refused insertion can
    // still turn it true.
    bool sensitive = false;
    TranscriptionReply reply;
    // A voice command removed at least one character; emptyText plays the sound for it.
    bool deleted = false;
    QString formatted;
    // What the live typer had put into the field when it could not finish, kept if `formatted`
    // begins with it. The clipboard then gets just the remainder.
    QString typedPrefix;
    bool inserted = false;
};

TranscriptionStep::TranscriptionStep(AppState &state, DictationFlow &flow, Clock &clock, Telemetry &telemetry,
                                     Parts parts, QObject *parent)
    : QObject(parent), state_(state), flow_(flow), clock_(clock), telemetry_(telemetry), parts_(std::move(parts))
{
    // The callbacks are optional: the defaults set here let the steps call them without a check.
    // The injector, the corrections, the journal and the clipboard get no default and are used
    // unchecked, so the caller has to supply them.
    if (!parts_.lastContextSource)
        parts_.lastContextSource = [] { return QStringLiteral("none"); };
    if (!parts_.watchForCorrection)
        parts_.watchForCorrection = [](const QString &, const QString &, const AppContext &) {};
    // With this default the stale grant notice cannot appear, since it needs a refusal.
    if (!parts_.accessibilityRefused)
        parts_.accessibilityRefused = [] { return false; };
    if (!parts_.isSensitiveApplication)
        parts_.isSensitiveApplication = [](const QString &) { return false; };
}

TranscriptionStep::~TranscriptionStep() = default;

void TranscriptionStep::mark(const Run &run, const QString &label) const
{
    (void)DictationLog::mark(label, run.start, clock_);
}

void TranscriptionStep::appendToLog(const QString &line)
{
    DictationLog::append(line, DictationLog::location(), DictationLog::kSizeLimit);
}

QString TranscriptionStep::strategyName() const
{
    return rawValue(state_.settings().injection);
}

// Two client failures get a fixed short wording; other errors show their own user text.
QString TranscriptionStep::shortMessage(const RequestError &error)
{
    if (error.is(DaemonClient::ClientError::Case::notRunning))
        return QStringLiteral("Engine not running");
    if (error.is(DaemonClient::ClientError::Case::timedOut))
        return QStringLiteral("Engine timed out");
    return error.userText();
}

// Packs the samples as little-endian 32-bit floats whatever the machine's byte order, then encodes
// them as base64. 16000 samples make 64000 bytes and 85336 characters; no samples make an empty
// string. It runs on a pool thread, so it must stay free of members.
QString TranscriptionStep::encodeAudio(const std::vector<float> &samples)
{
    // Left uninitialized because the loop below writes every byte.
    QByteArray bytes(static_cast<qsizetype>(samples.size() * sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], out + i * sizeof(float));
    return QString::fromLatin1(bytes.toBase64());
}

// `retain` needs both the setting and a target that is not sensitive: with the setting on and a
// sensitive field it is sent as false, and the context keys are left out as well.
Param::Object TranscriptionStep::transcribeParams(const QString &audioBase64,
                                                  const AudioCapture::Diagnostics &diagnostics,
                                                  const AppContext &context, bool sensitive, bool retainAudio,
                                                  const QString &livePreview)
{
    Param::Object params{{QStringLiteral("audio"), audioBase64},
                         {QStringLiteral("sample_rate"), qint64(AudioCapture::kSampleRate)},
                         {QStringLiteral("retain"), retainAudio && !sensitive},
                         {QStringLiteral("speech_seconds"), diagnostics.speechSeconds}};
    if (!sensitive) {
        // The temporary map lives until the loop ends, so its values can be moved out.
        for (auto &[key, value] : contextParameters(context))
            params.insert_or_assign(key, std::move(value));
    }
    if (!livePreview.isEmpty())
        params.insert_or_assign(QStringLiteral("preview_text"), livePreview);
    return params;
}

// --- the run ---

void TranscriptionStep::run(AudioCapture::Capture capture, DictationFlow::Unheard unheard)
{
    // The in-process model that would take `unheard` is not part of this build: the flow
    // hands a tail only when it transcribes in the application, which it never does here.
    Q_UNUSED(unheard);
    // Shared by the continuations that follow; it is freed when the last one holding it is gone.
    auto run = std::make_shared<Run>();
    run->start = clock_.now();
    run->audio = std::move(capture.audio);
    // Read from the run, not from `capture`, whose audio has just been moved out.
    run->samplesSent = qint64(run->audio.size());
    run->diagnostics = capture.diagnostics;
    mark(*run, QStringLiteral("released"));
    continueOn(flow_.contextForInsertion(), this,
               [this, run](const DictationFlow::InsertionContext &taken) { contextTaken(run, taken); });
}

void TranscriptionStep::contextTaken(const std::shared_ptr<Run> &run, const DictationFlow::InsertionContext &taken)
{
    run->context = taken.context;
    // A context without a bundle identifier is checked as an empty string.
    const QString bundle = taken.context.bundleIdentifier.value_or(QString());
    // A read abandoned as too slow tells nothing about the field, which may be a password
    // field: nothing of it is sent and no audio is kept.
    run->sensitive = taken.abandoned || taken.context.isSecureField || parts_.isSensitiveApplication(bundle);
    mark(*run, QStringLiteral("context read"));
    // The injector's own look at the field decides too, before anything is sent: a password
    // field may have taken the focus since the context was read (a password dialog).
    QFuture<bool> fieldSensitive =
        run->sensitive ? QtFuture::makeReadyFuture(true) : parts_.injector->focusedFieldIsSensitive();
    // Encoding and the field check run side by side, and the request waits for both. The samples
    // move into the task, so run->audio is empty from here on.
    continueOn(detached(Pool::work, [audio = std::move(run->audio)] { return encodeAudio(audio); }), this,
               [this, run, fieldSensitive](const QString &encoded) {
                   mark(*run, QStringLiteral("audio encoded"));
                   continueOn(fieldSensitive, this, [this, run, encoded](bool sensitive) {
                       // Either source is enough: a context read as ordinary (false) followed by a
                       // password dialog taking the focus (true) gives true.
                       run->sensitive = run->sensitive || sensitive;
                       sendRequest(run, encoded);
                   });
               });
}

void TranscriptionStep::sendRequest(const std::shared_ptr<Run> &run, const QString &encodedAudio)
{
    // The retain setting and the live preview are read now, when the request is built, not when
    // the recording ended.
    const Param::Object params = transcribeParams(encodedAudio, run->diagnostics, run->context, run->sensitive,
                                                  state_.settings().retainAudio, state_.livePreview());
    mark(*run, QStringLiteral("request sent"));
    continueOn(state_.request<TranscriptionReply>(QStringLiteral("transcribe"), params, kTranscribeTimeoutS), this,
               [this, run](const AppState::Reply<TranscriptionReply> &reply) {
                   if (!reply) {
                       // Live typing of this dictation ends too, so that a clipboard it saved is
                       // put back rather than dropped with it by the next dictation.
                       endLiveTyper();
                       // The run stops here: nothing is inserted, and no insertion or capture
                       // report follows.
                       state_.fail(shortMessage(reply.error()));
                       return;
                   }
                   receive(run, reply.value());
               });
}

void TranscriptionStep::endLiveTyper()
{
    // end() comes before the pointer is cleared, as the flow is the way to reach the typer.
    // Without one, just the clearing is done.
    if (LiveTyper *typer = flow_.liveTyper())
        typer->end();
    flow_.setLiveTyper(nullptr);
    flow_.clearLiveTail();
}

// A text of blanks types nothing: it is handled as no text, so that the insertion of nothing
// is not taken for a failed one (which would overwrite the clipboard).
static bool hasWords(const TranscriptionReply &reply)
{
    return !reply.text.trimmed().isEmpty();
}

// These two actions remove text already dictated; with other fired commands the run goes straight
// to insertOrAnnounce.
static bool isDeleteAction(const FiredCommand &command)
{
    return command.action == QLatin1String("remove_lines") || command.action == QLatin1String("remove_all");
}

void TranscriptionStep::receive(const std::shared_ptr<Run> &run, const TranscriptionReply &reply)
{
    run->reply = reply;
    mark(*run, QStringLiteral("reply received"));
    // Moves on from preparing alone, so that a different state set in the meantime is not
    // overwritten.
    if (state_.strellState().is(StrellState::Case::preparing))
        state_.setStrellState(StrellState::transcribing());

    const Settings &settings = state_.settings();
    // Also guards the access to reply.post below and in deleteForCommands: a delete command is
    // recognised only when post-processing results came with the reply.
    const bool commandsApply = settings.applyVoiceCommands && reply.post.has_value();
    const bool deleteCommand =
        commandsApply && std::any_of(reply.post->overflow.begin(), reply.post->overflow.end(), isDeleteAction);
    const bool hasText = hasWords(reply);
    // Words typed live have to go when the final text has none, or before a delete command runs,
    // so that the deletion is not spent on them. Showing an empty text asks the typer to take them
    // back.
    if (LiveTyper *typer = flow_.liveTyper(); typer && !typer->typed().isEmpty()) {
        if (!hasText || deleteCommand)
            (void)typer->show(QString());
    }
    if (deleteCommand)
        deleteForCommands(run);
    else
        insertOrAnnounce(run);
}

void TranscriptionStep::deleteForCommands(const std::shared_ptr<Run> &run)
{
    const auto &overflow = run->reply.post->overflow;
    // Cannot miss: receive calls this method after finding a delete action in the same list. With
    // several of them, the first decides.
    const auto command = std::find_if(overflow.begin(), overflow.end(), isDeleteAction);
    const std::optional<QString> &bundle = run->context.bundleIdentifier;
    // Removing everything is measured by the text the journal holds for this application, removing
    // lines by the engine's count. With 42 characters in the journal and deleteBackwards at 7,
    // remove_all asks for 42 and remove_lines for 7.
    const qsizetype count = command->action == QLatin1String("remove_all")
                                ? DictationLog::characterCount(parts_.journal->substrate(bundle))
                                : qsizetype(run->reply.deleteBackwards);
    // Nothing to remove, for example because the journal is empty: the run goes on as if no
    // command had been given, and `deleted` stays false.
    if (count < 1) {
        insertOrAnnounce(run);
        return;
    }
    // The correction watches of this application are finished before the deletion changes the text
    // in its field.
    parts_.corrections->finish(bundle);
    // Insertion waits for the deletion's answer; started earlier, the new text would itself stand
    // in front of the cursor and be deleted.
    continueOn(parts_.injector->deleteBackward(count, state_.settings().injection), this,
               [this, run](const TextInjector::Deletion &deletion) {
                   // The journal gives up what left the field: a deletion cut short keeps the
                   // rest. A deletion the field did not confirm gives up what was asked of it,
                   // so that a later delete never reaches past the dictated text.
                   run->deleted = deletion.characters > 0;
                   if (deletion.characters > 0)
                       parts_.journal->consume(deletion.characters);
                   insertOrAnnounce(run);
               });
}

void TranscriptionStep::insertOrAnnounce(const std::shared_ptr<Run> &run)
{
    if (hasWords(run->reply))
        insertText(run);
    else
        emptyText(run);
}

void TranscriptionStep::insertText(const std::shared_ptr<Run> &run)
{
    const Settings &settings = state_.settings();
    // The surrounding text is the one from the context read, so spacing and case are fitted to the
    // field as it was then, not to what live typing left there.
    run->formatted = TextFormatter::format(
        run->reply.text,
        TextFormatter::Context{run->context.fieldKind, run->context.textBeforeCursor, run->context.textAfterCursor},
        settings.applyVoiceCommands);
    mark(*run, QStringLiteral("formatted"));
    state_.setStrellState(StrellState::inserting());

    // Needs both a sink and this application being active; with another application in front the
    // text is typed as usual. The practice page gets the text and the run ends, with nothing added
    // to the journal or the history.
    if (state_.practiceSink && flow_.seams().applicationIsActive()) {
        state_.practiceSink(run->formatted);
        state_.sounds().play(Sound::morse);
        state_.setStrellState(StrellState::idle());
        return;
    }

    // The corrections are told what is coming before the first character is typed.
    parts_.corrections->typing(run->formatted, run->context.bundleIdentifier);
    run->typedPrefix.clear();
    LiveTyper *typer = flow_.liveTyper();
    // A typer that has already typed must complete the text itself: the injector would put the
    // whole of it after the words already in the field.
    if (typer && !typer->typed().isEmpty()) {
        continueOn(typer->finish(run->formatted), this, [this, run](bool complete) {
            // Looked up again because the dictation may have dropped its typer while finish() was
            // running; the outer pointer is not captured for that reason.
            LiveTyper *typer = flow_.liveTyper();
            // The rest can be cut off only if the field holds a true beginning of the final text.
            // Otherwise the prefix stays empty and the whole text goes to the clipboard.
            if (typer && !complete && run->formatted.startsWith(typer->typed()))
                run->typedPrefix = typer->typed();
            appendToLog(DictationLog::liveTypingFinishedLine(complete, typer ? typer->stopReason() : std::nullopt,
                                                             typer ? DictationLog::characterCount(typer->typed()) : 0,
                                                             DictationLog::characterCount(run->formatted),
                                                             typer ? typer->lateAnswers() : 0));
            // Ended after its typed text, stop reason and counts have been read for the prefix and
            // the log.
            if (typer)
                typer->end();
            inserted(run, complete);
        });
        return;
    }
    // This typer has typed nothing, so it is closed and the injector inserts the whole text.
    if (typer)
        typer->end();
    continueOn(parts_.injector->insert(run->formatted, settings.injection), this,
               [this, run](TextInjector::Insertion outcome) {
                   // The injector found the field sensitive: the text it refused is copied concealed.
                   if (outcome == TextInjector::Insertion::sensitive)
                       run->sensitive = true;
                   // An outcome other than inserted, a sensitive field included, counts as a
                   // failure and leads to the clipboard.
                   inserted(run, outcome == TextInjector::Insertion::inserted);
               });
}

void TranscriptionStep::inserted(const std::shared_ptr<Run> &run, bool inserted)
{
    run->inserted = inserted;
    // Both routes have ended the typer by now, so what remains is to let go of it and its tail.
    flow_.setLiveTyper(nullptr);
    flow_.clearLiveTail();
    appendToLog(DictationLog::insertionNote(run->context, run->formatted, parts_.injector->lastPath(),
                                            parts_.lastContextSource()));
    mark(*run, inserted ? QStringLiteral("inserted=true") : QStringLiteral("inserted=false"));

    if (inserted) {
        state_.sounds().play(Sound::morse);
        // Recorded on success alone: a later remove_all deletes as many characters as the journal
        // holds, and text that never arrived would make it reach too far.
        parts_.journal->record(run->formatted, run->context.bundleIdentifier);
    } else {
        const qsizetype characters = DictationLog::characterCount(run->formatted);
        // Carries the strategy and a length, not the dictated text.
        telemetry_.report(
            QStringLiteral("insertion_failed"), QStringLiteral("server_error"),
            {{QStringLiteral("strategy"), strategyName()}, {QStringLiteral("characters"), double(characters)}});
        // size() and mid() both count UTF-16 units, so the cut falls exactly behind the prefix.
        // With "Send it" typed of "Send it now", mid(7) leaves " now".
        const QString rest = run->typedPrefix.isEmpty() ? run->formatted : run->formatted.mid(run->typedPrefix.size());
        parts_.clipboard->clear();
        // Text meant for a password field or a sensitive application is marked concealed, so
        // that clipboard managers do not keep it.
        parts_.clipboard->writeText(rest, run->sensitive);
        state_.setStrellState(StrellState::announcing(
            run->typedPrefix.isEmpty() ? QStringLiteral("Couldn't type it, copied to clipboard")
                                       : QStringLiteral("Couldn't type the rest, copied to clipboard")));
    }

    const Param::Object report{{QStringLiteral("inserted"), inserted},
                               {QStringLiteral("characters"), qint64(DictationLog::characterCount(run->formatted))},
                               {QStringLiteral("app"), run->context.appName.value_or(QStringLiteral("unknown"))},
                               {QStringLiteral("strategy"), strategyName()}};
    // The answer is not looked at, so a failed report does not keep the run from being finished.
    continueOn(state_.request(QStringLiteral("report_insertion"), report, EngineRequests::kRequestTimeoutS), this,
               [this, run](const AppState::Reply<JSONValue::Object> &) { afterInsertionReport(run); });
}

// Runs after successful and failed insertions alike. A reply without an utterance id leaves no
// history entry, but the panel state is still settled below.
void TranscriptionStep::afterInsertionReport(const std::shared_ptr<Run> &run)
{
    const TranscriptionReply &reply = run->reply;
    if (!reply.utteranceID.isEmpty() && run->sensitive) {
        // Nothing of a dictation meant for a sensitive field is kept: no entry, no correction
        // watch, and the engine forgets what it kept when the field was found sensitive only
        // after the request.
        (void)state_.request(QStringLiteral("record_discard"), {{QStringLiteral("utterance_id"), reply.utteranceID}},
                             EngineRequests::kRequestTimeoutS);
    } else if (!reply.utteranceID.isEmpty()) {
        // Made for text that went to the clipboard too, so that the user still finds it in the
        // history.
        HistoryEntry entry;
        entry.id = reply.utteranceID;
        entry.text = run->formatted.trimmed();
        entry.date = QDateTime::fromSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::seconds>(clock_.wallNow().time_since_epoch()).count());
        entry.appName = run->context.appName;
        entry.durationS = reply.durationS;
        entry.latencyS = reply.latencyS;
        QList<HistoryEntry> history = state_.history();
        history.prepend(entry);
        // New entries go in front, so the oldest are the ones dropped from the end.
        while (history.size() > kHistoryLimit)
            history.removeLast();
        state_.setHistory(std::move(history));
        state_.setLastInserted(entry);
        // Text that did not reach the field cannot be corrected there, so it is neither recorded
        // nor watched.
        if (run->inserted) {
            (void)state_.request(QStringLiteral("record_utterance"),
                                 {{QStringLiteral("utterance_id"), reply.utteranceID}},
                                 EngineRequests::kRequestTimeoutS);
            parts_.watchForCorrection(reply.utteranceID, run->formatted, run->context);
        }
    }
    if (!run->inserted) {
        // The failure message from inserted() is still showing; it is left to run out instead of
        // being replaced by idle at once.
        state_.clearAnnouncement(kNotInsertedShown);
        return;
    }
    // Covers a permission that reads as granted while access is refused in practice and no context
    // could be read. The refusal check comes last, so it is made only when the other conditions
    // hold.
    if (parts_.lastContextSource() == QLatin1String("none") && !staleGrantShown_ &&
        state_.permissionsGranted().accessibility && parts_.accessibilityRefused()) {
        // Set before the announcement, so that later dictations do not repeat it.
        staleGrantShown_ = true;
        appendToLog(DictationLog::staleGrantLine(clock_.wallNow()));
        state_.setStrellState(StrellState::announcing(kStaleGrantMessage));
        state_.clearAnnouncement(kStaleGrantShown);
        return;
    }
    state_.setStrellState(StrellState::idle());
}

void TranscriptionStep::emptyText(const std::shared_ptr<Run> &run)
{
    endLiveTyper();
    const TranscriptionReply &reply = run->reply;
    if (reply.post) {
        // A summary means that commands took effect although no words were left. That is a result,
        // so no empty capture is reported.
        if (const std::optional<QString> summary = reply.post->summary()) {
            state_.setStrellState(StrellState::announcing(*summary));
            if (run->deleted)
                state_.sounds().play(Sound::morse);
            state_.clearAnnouncement(kSummaryShown);
            return;
        }
    }
    QString message, reason;
    // The speaker verdict is looked at first: a reply with both a rejected speaker and a reason
    // gets the voice message. An empty reason counts as none.
    if (reply.speaker && reply.speaker->verdict == QLatin1String("reject")) {
        message = QStringLiteral("Ignored, that didn't sound like your voice");
        reason = QStringLiteral("rejected: different speaker");
    } else if (reply.rejectedReason && !reply.rejectedReason->isEmpty()) {
        message = QStringLiteral("Didn't catch that, ") + *reply.rejectedReason;
        reason = *reply.rejectedReason;
    } else {
        message = QStringLiteral("Didn't catch that, no words recognised");
        reason = QStringLiteral("model returned no text");
    }
    state_.setStrellState(StrellState::announcing(message));
    AudioCapture::Diagnostics diagnostics = run->diagnostics;
    // Overrides what the capture found: this report is about a recording that was transcribed and
    // gave no text, with `reason` saying why.
    diagnostics.detectedSpeech = true;
    diagnostics.rejection = reason;
    Param::Object params = DictationFlow::reportParams(diagnostics, QStringLiteral("empty"));
    // The number of samples sent and the engine's duration replace whatever the capture report
    // holds under these keys.
    params.insert_or_assign(QStringLiteral("samples"), run->samplesSent);
    params.insert_or_assign(QStringLiteral("seconds"), reply.durationS);
    // The announcement's display time starts when the report is answered, whether it succeeded or
    // not.
    continueOn(state_.request(QStringLiteral("report_capture"), params, EngineRequests::kRequestTimeoutS), this,
               [this](const AppState::Reply<JSONValue::Object> &) { state_.clearAnnouncement(kEmptyShown); });
}

} // namespace ravlo
