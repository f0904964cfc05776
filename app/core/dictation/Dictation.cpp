#include "Dictation.h"

#include "base/DictationLog.h"
#include "base/Log.h"
#include "base/Telemetry.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "core/state/FeedbackSounds.h"
#include "core/state/KeptRecording.h"
#include "engine/protocol/EngineStatus.h"
#include "typing/corrections/CorrectionServices.h"
#include "typing/insertion/LiveTyper.h"

#include "access/FocusedField.h"
#include "clipboard/Clipboard.h"
#include "tasks/Tasks.h"
#include "typing/insertion/TextInjector.h"
#include "typing/text/InsertionJournal.h"
#include "typing/text/TextFormatter.h"

#include <QByteArray>
#include <QDateTime>
#include <QMetaObject>
#include <QtEndian>

#include <algorithm>

namespace ravlo {

using Sound = FeedbackSounds::Sound;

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

Dictation::Dictation(DictationParts &parts, bool &staleGrantShown, QObject *parent)
    : QObject(parent), parts_(parts), staleGrantShown_(staleGrantShown)
{}

Dictation::~Dictation() = default;

template <typename T, typename Then> void Dictation::then(const QFuture<T> &future, Then next)
{
    continueOn(future, this, [this, next = std::move(next)](const T &value) mutable {
        if (!retired_)
            next(value);
    });
}

void Dictation::retire()
{
    retired_ = true;
}

void Dictation::setLiveTyper(std::unique_ptr<LiveTyper> typer)
{
    liveTyper_ = std::move(typer);
}

std::unique_ptr<LiveTyper> Dictation::takeLiveTyper()
{
    return std::move(liveTyper_);
}

// --- start ---

void Dictation::start()
{
    AppState &state = parts_.state;
    // The last answer may be old: a microphone plugged in (or a sound server started) since
    // then is found by the capture's own check below. The grant is asked again too, and
    // published when its answer arrives.
    if (!state.permissionsGranted().microphone && !parts_.capture.replay())
        state.refreshPermissions();
    practice_ = state.practiceSink && parts_.target.applicationIsActive();
    state.setDictatingIntoPractice(practice_);
    state.setDictatingInto(parts_.target.frontApplicationName());
    state.setStrellState(StrellState::listening());
    state.setLivePreview(QString(), 0);
    const std::optional<EngineStatus> &status = state.status();
    modelWasResident_ = status && status->lifecycle.resident;
    if (const auto problem = parts_.capture.start()) {
        state.fail(problem->errorDescription());
        return;
    }
    if (parts_.live.transcribesInApp())
        parts_.live.startTyping(*this);
    else
        parts_.live.startPreview();
    parts_.sounds.play(Sound::tink);
    if (!parts_.live.transcribesInApp())
        parts_.engine.send(QStringLiteral("warm_up"), {});
    contextRead_.emplace();
    contextRead_->task = detached(Pool::context, [target = &parts_.target] { return target->readContext(); });
}

std::optional<QFuture<AppContext>> Dictation::contextTask() const
{
    if (!contextRead_)
        return std::nullopt;
    return contextRead_->task;
}

QFuture<Dictation::InsertionContext> Dictation::contextForInsertion()
{
    if (!contextRead_)
        return QtFuture::makeReadyFuture(InsertionContext{});
    ContextRead &read = *contextRead_;
    if (read.taken)
        return QtFuture::makeReadyFuture(*read.taken);
    if (!read.waiting) {
        read.waiting.emplace();
        read.waiting->start();
        // Whichever comes first settles the read: its value, or the end of the wait.
        const auto settle = [this](InsertionContext value) {
            ContextRead &read = *contextRead_;
            if (read.taken)
                return;
            read.taken = value;
            read.waiting->addResult(std::move(value));
            read.waiting->finish();
        };
        continueOn(read.task, this, [settle](const AppContext &context) { settle({context, false}); });
        parts_.clock.singleShot(kContextWait, this, [this, settle] {
            if (contextRead_->taken)
                return;
            qCWarning(Log::app) << "The focused field did not answer within" << kContextWait.count()
                                << "ms; the dictation is typed without its context";
            settle({AppContext{}, true});
        });
    }
    return read.waiting->future();
}

// --- stop ---

void Dictation::stop()
{
    Unheard unheard = stopLiveStage();
    AudioCapture::Capture capture = parts_.capture.stop();
    if (!capture.diagnostics.rejection && !capture.audio.empty())
        accept(std::move(capture), std::move(unheard));
    else
        reject(capture);
}

// In the in-app build live typing has fed the buffer up to liveFed; what follows it has not
// been heard yet (an empty list when everything was fed). The preview build has no such tail.
Dictation::Unheard Dictation::stopLiveStage()
{
    if (!parts_.live.transcribesInApp()) {
        parts_.live.stopPreview(true);
        return std::nullopt;
    }
    parts_.live.cancelTyping();
    const std::vector<float> &buffer = parts_.capture.buffer();
    std::vector<float> unheard;
    if (liveFed_ < buffer.size())
        unheard.assign(buffer.begin() + static_cast<std::ptrdiff_t>(liveFed_), buffer.end());
    liveFed_ = buffer.size();
    return unheard;
}

void Dictation::accept(AudioCapture::Capture capture, Unheard unheard)
{
    reportCapture(capture.diagnostics, QStringLiteral("transcribing"));
    const bool ready = modelWasResident_ || parts_.live.transcribesInApp();
    parts_.state.setStrellState(ready ? StrellState::transcribing() : StrellState::preparing());
    parts_.sounds.play(Sound::pop);
    // The in-process model takes the unheard tail once the context is read.
    unheard_ = std::move(unheard);
    // Its own task on the GUI thread, so that the report and the transcription run side by side.
    QMetaObject::invokeMethod(
        this,
        [this, capture = std::move(capture)]() mutable {
            if (!retired_)
                transcribe(std::move(capture));
        },
        Qt::QueuedConnection);
}

void Dictation::reject(const AudioCapture::Capture &capture)
{
    parts_.live.discardTyping();
    const QString reason = capture.diagnostics.rejection.value_or(QStringLiteral("nothing to transcribe"));
    parts_.state.setStrellState(StrellState::announcing(rejectionMessage(reason, parts_.hotkeys.trigger())));
    parts_.sounds.play(Sound::bottle);
    reportCapture(capture.diagnostics, QStringLiteral("discarded"));
    parts_.state.clearAnnouncement(kRejectedShown);
}

void Dictation::drop()
{
    dropped_ = true;
    (void)parts_.capture.stop();
    parts_.capture.vad().reset();
    parts_.live.stopPreview(false);
    parts_.live.discardTyping();
}

QString Dictation::rejectionMessage(const QString &reason, const Trigger &trigger)
{
    if (reason == QLatin1String("released too quickly") && trigger.mode == Trigger::Mode::hold)
        return holdMessage(trigger);
    return QStringLiteral("Didn't catch that, ") + reason;
}

QString Dictation::holdMessage(const Trigger &trigger)
{
    return QStringLiteral("Hold ") + trigger.key() + QStringLiteral(" while you speak");
}

void Dictation::reportCapture(const AudioCapture::Diagnostics &diagnostics, const QString &outcome)
{
    parts_.engine.send(QStringLiteral("report_capture"), reportParams(diagnostics, outcome));
}

Param::Object Dictation::reportParams(const AudioCapture::Diagnostics &diagnostics, const QString &outcome)
{
    return {{QStringLiteral("outcome"), outcome},
            {QStringLiteral("samples"), diagnostics.samples},
            {QStringLiteral("seconds"), diagnostics.seconds},
            {QStringLiteral("peak_db"), static_cast<double>(diagnostics.peakDb)},
            {QStringLiteral("speech_seconds"), diagnostics.speechSeconds},
            {QStringLiteral("frames"), diagnostics.framesAnalysed},
            {QStringLiteral("detected_speech"), diagnostics.detectedSpeech},
            {QStringLiteral("reason"), diagnostics.rejection.value_or(QString())}};
}

// --- the back half ---

void Dictation::mark(const QString &label) const
{
    (void)DictationLog::mark(label, released_, parts_.clock);
}

void Dictation::appendToLog(const QString &line)
{
    DictationLog::append(line, DictationLog::location(), DictationLog::kSizeLimit);
}

QString Dictation::strategyName() const
{
    return rawValue(parts_.state.settings().injection);
}

QString Dictation::shortMessage(const RequestError &error)
{
    if (error.is(DaemonClient::ClientError::Case::notRunning))
        return QStringLiteral("Engine not running");
    if (error.is(DaemonClient::ClientError::Case::timedOut))
        return QStringLiteral("Engine timed out");
    return error.userText();
}

QString Dictation::encodeAudio(const std::vector<float> &samples)
{
    QByteArray bytes(static_cast<qsizetype>(samples.size() * sizeof(float)), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bytes.data());
    for (std::size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(samples[i], out + i * sizeof(float));
    return QString::fromLatin1(bytes.toBase64());
}

Param::Object Dictation::transcribeParams(const QString &audioBase64, const AudioCapture::Diagnostics &diagnostics,
                                          const AppContext &context, bool sensitive, bool retainAudio,
                                          const QString &livePreview, const std::optional<OnDeviceText> &onDevice)
{
    Param::Object params{{QStringLiteral("audio"), audioBase64},
                         {QStringLiteral("sample_rate"), qint64(AudioCapture::kSampleRate)},
                         {QStringLiteral("retain"), retainAudio && !sensitive},
                         {QStringLiteral("speech_seconds"), diagnostics.speechSeconds}};
    if (!sensitive) {
        for (auto &[key, value] : contextParameters(context))
            params.insert_or_assign(key, std::move(value));
    }
    if (onDevice) {
        params.insert_or_assign(QStringLiteral("text"), onDevice->text);
        params.insert_or_assign(QStringLiteral("asr_latency_s"), onDevice->latencyS);
    } else if (!livePreview.isEmpty()) {
        params.insert_or_assign(QStringLiteral("preview_text"), livePreview);
    }
    return params;
}

// A text of blanks types nothing: it is handled as no text, so that the insertion of nothing
// is not taken for a failed one (which would overwrite the clipboard).
static bool hasWords(const TranscriptionReply &reply)
{
    return !reply.text.trimmed().isEmpty();
}

void Dictation::transcribe(AudioCapture::Capture capture)
{
    released_ = parts_.clock.now();
    samplesSent_ = qint64(capture.audio.size());
    handed_ = capture.diagnostics;
    mark(QStringLiteral("released"));
    then(contextForInsertion(), [this, audio = std::move(capture.audio)](const InsertionContext &taken) mutable {
        contextTaken(taken);
        // The injector's own look at the field decides too, before anything is sent: a password
        // field may have taken the focus since the context was read (a password dialog).
        QFuture<bool> fieldSensitive =
            sensitive_ ? QtFuture::makeReadyFuture(true) : parts_.target.injector().focusedFieldIsSensitive();
        if (unheard_)
            finishStream(std::move(audio), fieldSensitive);
        else
            encode(std::move(audio), fieldSensitive);
    });
}

// In-app build: the recognizer hears the rest and gives its final text.
void Dictation::finishStream(std::vector<float> audio, QFuture<bool> fieldSensitive)
{
    const Clock::Instant begun = parts_.clock.now();
    then(parts_.live.finishTyping(*unheard_),
         [this, begun, audio = std::move(audio), fieldSensitive](const Result<QString, HostFailure> &finished) mutable {
             if (!finished) {
                 parts_.live.discardTyping();
                 parts_.state.fail(QStringLiteral("Couldn't transcribe that: ") + finished.error().description);
                 return;
             }
             onDevice_ = OnDeviceText{finished.value(), Clock::seconds(parts_.clock.now() - begun)};
             mark(QStringLiteral("stream finished"));
             encode(std::move(audio), fieldSensitive);
         });
}

void Dictation::encode(std::vector<float> audio, QFuture<bool> fieldSensitive)
{
    // Kept while the dictation lasts: a transcription that fails twice keeps its recording.
    samples_ = std::make_shared<const std::vector<float>>(std::move(audio));
    then(detached(Pool::work, [samples = samples_] { return encodeAudio(*samples); }),
         [this, fieldSensitive](const QString &encoded) { this->encoded(encoded, fieldSensitive); });
}

void Dictation::contextTaken(const InsertionContext &taken)
{
    context_ = taken.context;
    const QString bundle = taken.context.bundleIdentifier.value_or(QString());
    // A read abandoned as too slow tells nothing about the field, which may be a password
    // field: nothing of it is sent and no audio is kept.
    sensitive_ = taken.abandoned || taken.context.isSecureField || parts_.target.isSensitiveApplication(bundle);
    // A field that could not be read goes on from what this application typed into its window.
    if (std::optional<QString> typed = sensitive_ ? std::nullopt : parts_.target.journal().typedBefore(context_)) {
        context_.textBeforeCursor = std::move(typed);
        contextFromJournal_ = true;
    }
    mark(QStringLiteral("context read"));
}

void Dictation::encoded(const QString &audio, QFuture<bool> fieldSensitive)
{
    mark(QStringLiteral("audio encoded"));
    then(fieldSensitive, [this, audio](bool sensitive) {
        sensitive_ = sensitive_ || sensitive;
        send(audio);
    });
}

void Dictation::send(const QString &audio)
{
    AppState &state = parts_.state;
    request_ = transcribeParams(audio, *handed_, context_, sensitive_, state.settings().retainAudio,
                                state.livePreview(), onDevice_);
    mark(QStringLiteral("request sent"));
    request();
}

void Dictation::request()
{
    then(parts_.engine.transcribe(request_), [this](const DictationEngine::Reply<TranscriptionReply> &reply) {
        if (!reply)
            failed(reply.error());
        else if (retried_)
            receiveRetried(reply.value());
        else
            receive(reply.value());
    });
}

// A request lost on its way is sent once more; an answer of a running engine is final, and so is
// any failure of a cancelled dictation or of the second try, whose recording is then kept.
void Dictation::failed(const RequestError &error)
{
    if (!retried_ && !dropped_ && error.failedOnTheWay()) {
        awaitEngine(error);
        return;
    }
    // Live typing of this dictation ends too, so that a clipboard it saved is put back rather
    // than dropped with it by the next dictation.
    endLiveTyper();
    QString message = shortMessage(error);
    if (retried_ && !dropped_ && keepRecording())
        message += kKeptSuffix;
    parts_.state.fail(message);
}

// The machine stays busy while the engine is away: a lost engine is restarted by its supervisor
// within moments, and the recording is still here to send again.
void Dictation::awaitEngine(const RequestError &error)
{
    qCInfo(Log::app) << "The transcription failed on its way:" << error.text()
                     << "- it is sent again once the engine is back";
    mark(QStringLiteral("engine lost"));
    retried_ = true;
    then(parts_.engine.engineBack(kEngineBackWait), [this, error](bool back) {
        if (dropped_) {
            endLiveTyper();
            return;
        }
        if (!back) {
            failed(error);
            return;
        }
        mark(QStringLiteral("request sent again"));
        request();
    });
}

// The reply of the second try comes a while after the key was let go: it is carried out as
// usual only when the field the dictation began in still has the focus (a practice dictation
// goes to its page either way).
void Dictation::receiveRetried(const TranscriptionReply &reply)
{
    if (practice_) {
        receive(reply);
        return;
    }
    then(detached(Pool::context, [target = &parts_.target] { return target->readContext(); }),
         [this, reply](const AppContext &now) {
             if (sameTarget(context_, now))
                 receive(reply);
             else
                 focusMoved(reply);
         });
}

bool Dictation::sameTarget(const AppContext &then, const AppContext &now)
{
    if (!then.bundleIdentifier || then.bundleIdentifier != now.bundleIdentifier)
        return false;
    if (then.window != 0 && then.window != now.window)
        return false;
    const FocusedField *before = then.focusedField.get();
    const FocusedField *after = now.focusedField.get();
    if (before && after)
        return before->pid == after->pid && before->element == after->element;
    if (before || after)
        return false;
    return then.windowTitle == now.windowTitle;
}

// Nothing is typed into the field that has the focus now: the text is kept in History, where
// "Copy" takes it, and the notice says so. A dictation meant for a sensitive field keeps nothing.
void Dictation::focusMoved(const TranscriptionReply &reply)
{
    reply_ = reply;
    mark(QStringLiteral("reply received"));
    endLiveTyper();
    if (!hasWords(reply_)) {
        emptyText();
        return;
    }
    formatText();
    AppState &state = parts_.state;
    if (sensitive_) {
        if (!reply_.utteranceID.isEmpty())
            parts_.engine.send(QStringLiteral("record_discard"),
                               {{QStringLiteral("utterance_id"), reply_.utteranceID}});
        state.setStrellState(StrellState::announcing(QStringLiteral("Couldn't type it")));
        state.clearAnnouncement(kNotInsertedShown);
        return;
    }
    qCInfo(Log::app) << "The focus moved before the engine answered again; the text is kept in History, not typed";
    HistoryEntry entry = historyEntry();
    if (entry.id.isEmpty()) {
        entry.id = KeptRecording::localID();
        entry.local = true;
    }
    prependToHistory(std::move(entry));
    state.setStrellState(StrellState::announcing(kFocusMovedMessage));
    state.clearAnnouncement(kNotInsertedShown);
}

// The recording stays in History as a row to retry. Nothing of a sensitive or a practice
// dictation is kept.
bool Dictation::keepRecording()
{
    if (sensitive_ || practice_ || !samples_)
        return false;
    auto recording = std::make_shared<KeptRecording>();
    recording->samples = *samples_;
    recording->request = request_;
    recording->request.erase(QStringLiteral("audio"));
    recording->context = context_;
    recording->context.focusedField.reset();
    HistoryEntry entry = historyEntry(); // no reply yet: no id, no text
    entry.id = KeptRecording::localID();
    entry.durationS = double(samples_->size()) / AudioCapture::kSampleRate;
    entry.local = true;
    entry.recording = std::move(recording);
    prependToHistory(std::move(entry));
    return true;
}

void Dictation::endLiveTyper()
{
    if (liveTyper_)
        liveTyper_->end();
    liveTyper_.reset();
    liveTail_.clear();
}

static bool isDeleteAction(const FiredCommand &command)
{
    return command.action == QLatin1String("remove_lines") || command.action == QLatin1String("remove_all");
}

void Dictation::receive(const TranscriptionReply &reply)
{
    reply_ = reply;
    mark(QStringLiteral("reply received"));
    AppState &state = parts_.state;
    if (state.strellState().is(StrellState::Case::preparing))
        state.setStrellState(StrellState::transcribing());

    const bool commandsApply = state.settings().applyVoiceCommands && reply.post.has_value();
    const bool deleteCommand =
        commandsApply && std::any_of(reply.post->overflow.begin(), reply.post->overflow.end(), isDeleteAction);
    const auto carryOut = [this, deleteCommand] {
        if (deleteCommand)
            deleteForCommands();
        else
            insertOrAnnounce();
    };
    if (liveTyper_ && !liveTyper_->typed().isEmpty() && (!hasWords(reply) || deleteCommand)) {
        // What live typing typed leaves the field first: the deletion and the announcement come
        // after it.
        then(liveTyper_->show(QString()), [carryOut](bool) { carryOut(); });
        return;
    }
    carryOut();
}

void Dictation::deleteForCommands()
{
    const auto &overflow = reply_.post->overflow;
    const auto command = std::find_if(overflow.begin(), overflow.end(), isDeleteAction);
    const std::optional<QString> &bundle = context_.bundleIdentifier;
    const qsizetype count = command->action == QLatin1String("remove_all")
                                ? DictationLog::characterCount(parts_.target.journal().substrate(bundle))
                                : qsizetype(reply_.deleteBackwards);
    if (count < 1) {
        insertOrAnnounce();
        return;
    }
    parts_.target.corrections().finish(bundle);
    then(parts_.target.injector().deleteBackward(count, parts_.state.settings().injection),
         [this](const TextInjector::Deletion &deletion) {
             // The journal gives up what left the field: a deletion cut short keeps the rest. A
             // deletion the field did not confirm gives up what was asked of it, so that a later
             // delete never reaches past the dictated text.
             deleted_ = deletion.characters > 0;
             if (deletion.characters > 0)
                 parts_.target.journal().consume(deletion.characters);
             insertOrAnnounce();
         });
}

void Dictation::insertOrAnnounce()
{
    if (hasWords(reply_))
        insertText();
    else
        emptyText();
}

void Dictation::insertText()
{
    AppState &state = parts_.state;
    const Settings &settings = state.settings();
    formatText();
    state.setStrellState(StrellState::inserting());

    // The words of a dictation begun into the practice page are the page's wherever the focus
    // has gone since (its engine may answer late); once the page has left the screen they are
    // copied rather than typed into whatever application is in front by then.
    if (state.practiceSink && (practice_ || parts_.target.applicationIsActive())) {
        state.practiceSink(formatted_);
        parts_.sounds.play(Sound::morse);
        state.setStrellState(StrellState::idle());
        return;
    }
    if (practice_) {
        copyPracticeText();
        return;
    }

    parts_.target.corrections().typing(formatted_, context_.bundleIdentifier);
    typedPrefix_.clear();
    if (liveTyper_ && !liveTyper_->typed().isEmpty()) {
        finishLiveTyping();
        return;
    }
    if (liveTyper_)
        liveTyper_->end();
    then(parts_.target.injector().insert(formatted_, settings.injection), [this](TextInjector::Insertion outcome) {
        // The injector found the field sensitive: nothing of the dictation is kept.
        if (parts_.target.injector().lastFieldSensitive())
            sensitive_ = true;
        inserted(outcome == TextInjector::Insertion::inserted);
    });
}

void Dictation::formatText()
{
    formatted_ = TextFormatter::format(
        reply_.text, TextFormatter::Context{context_.fieldKind, context_.textBeforeCursor, context_.textAfterCursor},
        parts_.state.settings().applyVoiceCommands);
    mark(QStringLiteral("formatted"));
}

// A practice dictation whose page has left the screen before its words came: nothing is typed,
// journalled, reported or kept, as for any practice dictation, and the words are copied as a
// text that could not be typed is, so that they are not lost.
void Dictation::copyPracticeText()
{
    qCInfo(Log::app) << "The practice page closed before its dictation's words came; they are copied, not typed";
    Clipboard &clipboard = parts_.target.clipboard();
    clipboard.clear();
    clipboard.writeText(formatted_, sensitive_);
    parts_.state.setStrellState(StrellState::announcing(QStringLiteral("Couldn't type it, copied to clipboard")));
    parts_.state.clearAnnouncement(kNotInsertedShown);
}

// Live typing has typed part of the text: it types the rest itself.
void Dictation::finishLiveTyping()
{
    then(liveTyper_->finish(formatted_), [this](bool complete) {
        LiveTyper *typer = liveTyper_.get();
        if (typer && !complete && formatted_.startsWith(typer->typed()))
            typedPrefix_ = typer->typed();
        appendToLog(DictationLog::liveTypingFinishedLine(complete, typer ? typer->stopReason() : std::nullopt,
                                                         typer ? DictationLog::characterCount(typer->typed()) : 0,
                                                         DictationLog::characterCount(formatted_),
                                                         typer ? typer->lateAnswers() : 0));
        if (typer)
            typer->end();
        inserted(complete);
    });
}

void Dictation::inserted(bool inserted)
{
    inserted_ = inserted;
    liveTyper_.reset();
    liveTail_.clear();
    appendToLog(DictationLog::insertionNote(context_, formatted_, parts_.target.injector().lastPath(),
                                            contextFromJournal_ ? QStringLiteral("journal")
                                                                : parts_.target.lastContextSource()));
    mark(inserted ? QStringLiteral("inserted=true") : QStringLiteral("inserted=false"));

    if (inserted) {
        parts_.sounds.play(Sound::morse);
        if (!sensitive_)
            parts_.target.journal().record(formatted_, context_.bundleIdentifier, context_.window);
    } else {
        const qsizetype characters = DictationLog::characterCount(formatted_);
        parts_.telemetry.report(
            QStringLiteral("insertion_failed"), QStringLiteral("server_error"),
            {{QStringLiteral("strategy"), strategyName()}, {QStringLiteral("characters"), double(characters)}});
        copyUntyped();
    }

    const Param::Object report{{QStringLiteral("inserted"), inserted},
                               {QStringLiteral("characters"), qint64(DictationLog::characterCount(formatted_))},
                               {QStringLiteral("app"), context_.appName.value_or(QStringLiteral("unknown"))},
                               {QStringLiteral("strategy"), strategyName()}};
    then(parts_.engine.request(QStringLiteral("report_insertion"), report),
         [this](const DictationEngine::Reply<JSONValue::Object> &) { afterInsertionReport(); });
}

// The text that could not be typed goes on the clipboard, but for a sensitive target, where
// every program on the display could read it: that text is given up.
void Dictation::copyUntyped()
{
    if (sensitive_) {
        parts_.state.setStrellState(StrellState::announcing(QStringLiteral("Couldn't type it")));
        return;
    }
    const QString rest = typedPrefix_.isEmpty() ? formatted_ : formatted_.mid(typedPrefix_.size());
    Clipboard &clipboard = parts_.target.clipboard();
    clipboard.clear();
    clipboard.writeText(rest, false);
    parts_.state.setStrellState(StrellState::announcing(
        typedPrefix_.isEmpty() ? QStringLiteral("Couldn't type it, copied to clipboard")
                               : QStringLiteral("Couldn't type the rest, copied to clipboard")));
}

void Dictation::afterInsertionReport()
{
    AppState &state = parts_.state;
    if (!reply_.utteranceID.isEmpty() && sensitive_) {
        // Nothing of a dictation meant for a sensitive field is kept: no entry, no correction
        // watch, and the engine forgets what it kept when the field was found sensitive only
        // after the request.
        parts_.engine.send(QStringLiteral("record_discard"), {{QStringLiteral("utterance_id"), reply_.utteranceID}});
    } else if (!reply_.utteranceID.isEmpty()) {
        keepInHistory();
    }
    if (!inserted_) {
        state.clearAnnouncement(kNotInsertedShown);
        return;
    }
    if (parts_.target.lastContextSource() == QLatin1String("none") && !staleGrantShown_ &&
        state.permissionsGranted().accessibility && parts_.target.accessibilityRefused()) {
        staleGrantShown_ = true;
        appendToLog(DictationLog::staleGrantLine(parts_.clock.wallNow()));
        state.setStrellState(StrellState::announcing(kStaleGrantMessage));
        state.clearAnnouncement(kStaleGrantShown);
        return;
    }
    state.setStrellState(StrellState::idle());
}

// The history entry of a dictation that is kept; an inserted one is also recorded by the
// engine and watched for corrections.
void Dictation::keepInHistory()
{
    const HistoryEntry entry = historyEntry();
    prependToHistory(entry);
    parts_.state.setLastInserted(entry);
    if (inserted_) {
        parts_.engine.send(QStringLiteral("record_utterance"), {{QStringLiteral("utterance_id"), reply_.utteranceID}});
        parts_.target.watchForCorrection(reply_.utteranceID, formatted_, context_);
    }
}

HistoryEntry Dictation::historyEntry() const
{
    HistoryEntry entry;
    entry.id = reply_.utteranceID;
    entry.text = formatted_.trimmed();
    entry.date = QDateTime::fromSecsSinceEpoch(
        std::chrono::duration_cast<std::chrono::seconds>(parts_.clock.wallNow().time_since_epoch()).count());
    entry.appName = context_.appName;
    entry.durationS = reply_.durationS;
    entry.latencyS = reply_.latencyS;
    return entry;
}

void Dictation::prependToHistory(HistoryEntry entry)
{
    QList<HistoryEntry> history = KeptRecording::keep(parts_.state.history(), std::move(entry));
    while (history.size() > kHistoryLimit)
        history.removeLast();
    parts_.state.setHistory(std::move(history));
}

void Dictation::emptyText()
{
    endLiveTyper();
    AppState &state = parts_.state;
    if (reply_.post) {
        if (const std::optional<QString> summary = reply_.post->summary()) {
            state.setStrellState(StrellState::announcing(*summary));
            if (deleted_)
                parts_.sounds.play(Sound::morse);
            state.clearAnnouncement(kSummaryShown);
            return;
        }
    }
    QString message, reason;
    if (reply_.speaker && reply_.speaker->verdict == QLatin1String("reject")) {
        message = QStringLiteral("Ignored, that didn't sound like your voice");
        reason = QStringLiteral("rejected: different speaker");
    } else if (reply_.rejectedReason && !reply_.rejectedReason->isEmpty()) {
        message = QStringLiteral("Didn't catch that, ") + *reply_.rejectedReason;
        reason = *reply_.rejectedReason;
    } else {
        message = QStringLiteral("Didn't catch that, no words recognised");
        reason = QStringLiteral("model returned no text");
    }
    state.setStrellState(StrellState::announcing(message));
    AudioCapture::Diagnostics diagnostics = *handed_;
    diagnostics.detectedSpeech = true;
    diagnostics.rejection = reason;
    Param::Object params = reportParams(diagnostics, QStringLiteral("empty"));
    params.insert_or_assign(QStringLiteral("samples"), samplesSent_);
    params.insert_or_assign(QStringLiteral("seconds"), reply_.durationS);
    then(parts_.engine.request(QStringLiteral("report_capture"), params),
         [this](const DictationEngine::Reply<JSONValue::Object> &) { parts_.state.clearAnnouncement(kEmptyShown); });
}

} // namespace ravlo
