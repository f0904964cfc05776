#include "DictationFlow.h"

#include "core/base/Log.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"
#include "core/state/FeedbackSounds.h"
#include "engine/protocol/EngineRequests.h"
#include "typing/insertion/LiveTyper.h"

#include "clock/Clock.h"

#include "tasks/Tasks.h"

#include <QMetaObject>
#include <QPromise>

namespace ravlo {

using Sound = FeedbackSounds::Sound;

// One dictation's context read: the task, and once taken, its value.
struct DictationFlow::ContextRead {
    QFuture<AppContext> task;
    std::optional<InsertionContext> taken;
    std::optional<QPromise<InsertionContext>> waiting; // while the first caller waits
};

DictationFlow::DictationFlow(AppState &state, Clock &clock, AudioCapture &capture, HotkeyManager &hotkeys,
                             FeedbackSounds &sounds)
    : state_(state), clock_(clock), capture_(capture), hotkeys_(hotkeys), sounds_(sounds)
{
    installDefaults();
}

DictationFlow::~DictationFlow() = default;

void DictationFlow::setLiveTyper(std::unique_ptr<LiveTyper> typer)
{
    liveTyper_ = std::move(typer);
}

void DictationFlow::installDefaults()
{
    seams_.transcribeAndInsert = [this](AudioCapture::Capture, Unheard) {
        qCInfo(Log::app) << "Transcription is not connected yet: the accepted clip is dropped";
        state_.setStrellState(StrellState::idle());
    };
    seams_.readContext = [] { return AppContext{}; };
    seams_.frontApplicationName = [] { return std::optional<QString>(); };
    seams_.applicationIsActive = [] { return false; };
    seams_.startLivePreview = [] {};
    seams_.stopLivePreview = [](bool) {};
    seams_.startLiveTyping = [] {};
    seams_.cancelLiveTyping = [] {};
    seams_.discardLiveTyping = [] {};
    seams_.sendRequest = [this](const QString &op, const Param::Object &params, double timeoutS) {
        (void)state_.request(op, params, timeoutS); // reply and failure ignored
    };
}

// --- begin ---

void DictationFlow::begin()
{
    if (!state_.strellState().isAtRest())
        return;
    // The last answer may be old: a microphone plugged in (or a sound server started) since
    // then is found by the capture's own check below. The grant is asked again too, and
    // published when its answer arrives.
    if (!microphoneAllowed())
        state_.refreshPermissions();
    state_.setDictatingIntoPractice(state_.practiceSink && seams_.applicationIsActive());
    state_.setDictatingInto(seams_.frontApplicationName());
    state_.setStrellState(StrellState::listening());
    resetDictationFields();
    if (const auto problem = capture_.start()) {
        state_.fail(problem->errorDescription());
        return;
    }
    startLiveStage();
    sounds_.play(Sound::tink);
    if (!seams_.transcribesInAppBuild)
        seams_.sendRequest(QStringLiteral("warm_up"), {}, EngineRequests::kRequestTimeoutS);
    // A later start replaces the read; an earlier one runs to its end and still answers a
    // transcription that waits for it.
    contextRead_ = std::make_shared<ContextRead>();
    contextRead_->task = detached(Pool::context, [read = seams_.readContext] { return read(); });
}

std::optional<QFuture<AppContext>> DictationFlow::contextTask() const
{
    if (!contextRead_)
        return std::nullopt;
    return contextRead_->task;
}

QFuture<DictationFlow::InsertionContext> DictationFlow::contextForInsertion()
{
    const std::shared_ptr<ContextRead> read = contextRead_;
    if (!read)
        return QtFuture::makeReadyFuture(InsertionContext{});
    if (read->taken)
        return QtFuture::makeReadyFuture(*read->taken);
    if (!read->waiting) {
        read->waiting.emplace();
        read->waiting->start();
        // Whichever comes first settles the read: its value, or the end of the wait. The
        // read's own continuation holds it weakly, since the read holds its task.
        const auto settle = [](ContextRead &read, InsertionContext value) {
            if (read.taken)
                return;
            read.taken = value;
            read.waiting->addResult(std::move(value));
            read.waiting->finish();
        };
        continueOn(read->task, &state_, [settle, weak = std::weak_ptr<ContextRead>(read)](const AppContext &context) {
            if (const std::shared_ptr<ContextRead> read = weak.lock())
                settle(*read, {context, false});
        });
        clock_.singleShot(kContextWait, &state_, [settle, read] {
            if (read->taken)
                return;
            qCWarning(Log::app) << "The focused field did not answer within" << kContextWait.count()
                                << "ms; the dictation is typed without its context";
            settle(*read, {AppContext{}, true});
        });
    }
    return read->waiting->future();
}

bool DictationFlow::microphoneAllowed() const
{
    return state_.permissionsGranted().microphone || capture_.replay().has_value();
}

void DictationFlow::resetDictationFields()
{
    state_.setLivePreview(QString(), 0);
    previewCommitted_.clear();
    liveTail_.clear();
    const std::optional<EngineStatus> &status = state_.status();
    modelWasResident_ = status && status->lifecycle.resident;
}

void DictationFlow::startLiveStage()
{
    if (seams_.transcribesInAppBuild)
        seams_.startLiveTyping();
    else
        seams_.startLivePreview();
}

// --- end ---

void DictationFlow::end()
{
    const StrellState &current = state_.strellState();
    if (current.isAtRest() || current.is(StrellState::Case::transcribing))
        return;
    Unheard unheard = stopLiveStage();
    AudioCapture::Capture capture = capture_.stop();
    if (!capture.diagnostics.rejection && !capture.audio.empty())
        accept(std::move(capture), std::move(unheard));
    else
        reject(capture);
}

// In the in-app build live typing has fed the buffer up to liveFed; what follows it has not
// been heard yet (an empty list when everything was fed). The preview build has no such tail.
DictationFlow::Unheard DictationFlow::stopLiveStage()
{
    if (!seams_.transcribesInAppBuild) {
        seams_.stopLivePreview(true);
        return std::nullopt;
    }
    seams_.cancelLiveTyping();
    const std::vector<float> &buffer = capture_.buffer();
    std::vector<float> unheard;
    if (liveFed_ < buffer.size())
        unheard.assign(buffer.begin() + static_cast<std::ptrdiff_t>(liveFed_), buffer.end());
    liveFed_ = buffer.size();
    return unheard;
}

void DictationFlow::accept(AudioCapture::Capture capture, Unheard unheard)
{
    reportCapture(capture.diagnostics, QStringLiteral("transcribing"));
    const bool ready = modelWasResident_ || seams_.transcribesInAppBuild;
    state_.setStrellState(ready ? StrellState::transcribing() : StrellState::preparing());
    sounds_.play(Sound::pop);
    // Its own task on the GUI thread, so that the report and the transcription run side by
    // side; dropped when the state object is gone.
    QMetaObject::invokeMethod(
        &state_,
        [this, capture = std::move(capture), unheard = std::move(unheard)]() mutable {
            seams_.transcribeAndInsert(std::move(capture), std::move(unheard));
        },
        Qt::QueuedConnection);
}

void DictationFlow::reject(const AudioCapture::Capture &capture)
{
    seams_.discardLiveTyping();
    const QString reason = capture.diagnostics.rejection.value_or(QStringLiteral("nothing to transcribe"));
    state_.setStrellState(StrellState::announcing(rejectionMessage(reason)));
    sounds_.play(Sound::bottle);
    reportCapture(capture.diagnostics, QStringLiteral("discarded"));
    state_.clearAnnouncement(kRejectedShown);
}

QString DictationFlow::rejectionMessage(const QString &reason) const
{
    if (reason == QLatin1String("released too quickly") && hotkeys_.trigger().mode == Trigger::Mode::hold)
        return holdMessage();
    return QStringLiteral("Didn't catch that, ") + reason;
}

QString DictationFlow::holdMessage() const
{
    return QStringLiteral("Hold ") + hotkeys_.trigger().key() + QStringLiteral(" while you speak");
}

void DictationFlow::reportCapture(const AudioCapture::Diagnostics &diagnostics, const QString &outcome)
{
    seams_.sendRequest(QStringLiteral("report_capture"), reportParams(diagnostics, outcome),
                       EngineRequests::kRequestTimeoutS);
}

Param::Object DictationFlow::reportParams(const AudioCapture::Diagnostics &diagnostics, const QString &outcome)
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

// --- cancel, released too soon, hands-free ---

void DictationFlow::cancel()
{
    if (state_.strellState().isAtRest())
        return;
    dropCapture();
    state_.setStrellState(StrellState::idle());
    sounds_.play(Sound::bottle);
}

void DictationFlow::releasedTooSoon()
{
    dropCapture();
    state_.setStrellState(StrellState::announcing(holdMessage()));
    sounds_.play(Sound::bottle);
    state_.clearAnnouncement(kTooSoonShown);
}

// Stops the capture and forgets it: the detector starts the next capture from its first
// values, the preview is stopped without flushing its panel and live typing is thrown away.
void DictationFlow::dropCapture()
{
    (void)capture_.stop();
    capture_.vad().reset();
    seams_.stopLivePreview(false);
    seams_.discardLiveTyping();
}

void DictationFlow::goHandsFree()
{
    if (!state_.strellState().isRecording())
        return;
    state_.setHandsFree(true);
    sounds_.play(Sound::tink);
}

// --- capture callbacks ---

void DictationFlow::speechStarted()
{
    if (state_.strellState().is(StrellState::Case::listening))
        state_.setStrellState(StrellState::speaking());
}

// A hold dictation ends with the key, never with a pause.
void DictationFlow::silenceDetected()
{
    const Settings &settings = state_.settings();
    if (settings.autoStopOnSilence && settings.trigger.mode != Trigger::Mode::hold &&
        state_.strellState().is(StrellState::Case::speaking))
        end();
}

void DictationFlow::limitReached()
{
    if (state_.strellState().isRecording())
        end();
}

void DictationFlow::microphoneLost(const QString &message)
{
    if (!state_.strellState().isRecording())
        return;
    if (capture_.buffer().empty()) {
        dropCapture();
        state_.fail(message);
        return;
    }
    end();
}

} // namespace ravlo
