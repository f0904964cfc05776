#pragma once

#include "core/audio/AudioCapture.h"
#include "core/base/AppContext.h"

#include "engine/protocol/Param.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ravlo {

class AppState;
class Clock;
class FeedbackSounds;
class HotkeyManager;
class LiveTyper;

// The front half of one dictation on the state object: the five gesture entry points (begin,
// end, cancel, released too soon, hands-free) and the three capture callbacks (speech started,
// silence detected, limit reached). It moves AppState's published dictation state, plays the
// feedback sounds, sends "warm_up" at a start and "report_capture" at an end, and hands an
// accepted clip to the transcription step.
//
// The steps that belong to later stages of a dictation (transcription and insertion, the
// insertion context, the live preview, live typing, the front application) are reached through
// Seams; each has a default that does nothing harmful, so a dictation runs from the keys to the
// accepted clip and back to idle before those stages are connected.
//
// GUI thread only. The flow is owned by the state object and holds references to it and to its
// components, which outlive it.
class DictationFlow {
public:
    // What a clip that ended without an unheard tail hands over: none (not an empty list).
    using Unheard = std::optional<std::vector<float>>;

    // Announcements shown after a rejected clip and after a tap that was too short.
    static constexpr std::chrono::milliseconds kRejectedShown{2500};
    static constexpr std::chrono::milliseconds kTooSoonShown{2000};
    // How long the transcription waits for the context read begun at the start.
    static constexpr std::chrono::milliseconds kContextWait{400};

    // The context of the dictation as the transcription takes it. `abandoned`: the read did
    // not finish within kContextWait and the context is empty; nothing is known of the field.
    struct InsertionContext {
        AppContext context;
        bool abandoned = false;
    };

    struct Seams {
        // Transcribes an accepted clip and inserts the text, from the final request back to
        // idle. Called in its own GUI-thread task after the state has become transcribing or
        // preparing. Default: logs that transcription is not connected and returns to idle.
        std::function<void(AudioCapture::Capture capture, Unheard unheard)> transcribeAndInsert;
        // Reads the focused application and field; called on the thread pool at every start.
        // Default: the empty context.
        std::function<AppContext()> readContext;
        // The display name of the front application, none when it is this application.
        // Default: none.
        std::function<std::optional<QString>()> frontApplicationName;
        // Whether this application is the active one (a practice dictation). Default: false.
        std::function<bool()> applicationIsActive;
        // The live preview of the engine build. Defaults: nothing.
        std::function<void()> startLivePreview;
        std::function<void(bool flushingPanel)> stopLivePreview;
        // Live typing of the in-app build: start, cancel the running feed task, throw the
        // typed text away. Defaults: nothing.
        std::function<void()> startLiveTyping;
        std::function<void()> cancelLiveTyping;
        std::function<void()> discardLiveTyping;
        // Sends one engine request whose reply and failure are ignored. Default:
        // AppState::request with the given time limit.
        std::function<void(const QString &op, const Param::Object &params, double timeoutS)> sendRequest;
        // True when the in-process speech model transcribes (live typing instead of the live
        // preview, no "warm_up"). Default: false (this build has no in-process model yet).
        bool transcribesInAppBuild = false;
    };

    // `state`, `clock`, `capture`, `hotkeys` and `sounds` must outlive the flow.
    DictationFlow(AppState &state, Clock &clock, AudioCapture &capture, HotkeyManager &hotkeys, FeedbackSounds &sounds);
    ~DictationFlow();

    Seams &seams() { return seams_; }

    // From idle or an announcement: checks the microphone grant (or replay samples), resets the
    // dictation's fields, becomes listening and starts the capture, then the live stage, the
    // "Tink" sound, "warm_up" and the context read.
    void begin();
    // From any state but idle, an announcement and transcribing: stops the capture and either
    // hands an accepted clip over ("Pop", transcribing or preparing) or announces why it was
    // dropped ("Bottle", cleared after 2.5 s). Either way one "report_capture" is sent.
    void end();
    // From any state but idle and an announcement: drops the capture, back to idle, "Bottle".
    void cancel();
    // In any state: drops the capture and shows "Hold <key> while you speak" for 2.0 s.
    void releasedTooSoon();
    // While recording: hands-free mode and "Tink".
    void goHandsFree();

    // The capture callbacks.
    void speechStarted();
    void silenceDetected();
    void limitReached();
    // The microphone stopped giving input while recording (`message` says why): what was
    // recorded is transcribed as if the key had been let go; with nothing recorded the
    // dictation fails with `message`.
    void microphoneLost(const QString &message);

    // The context read started by the last begin(); none before the first.
    std::optional<QFuture<AppContext>> contextTask() const;
    // The context of the dictation in progress, the same for every caller: the first call
    // waits for the read begun at the start, at most kContextWait (then the read is abandoned
    // and the context is empty); later calls are answered with the value taken. Before the
    // first dictation: the empty context.
    QFuture<InsertionContext> contextForInsertion();
    // The live typer of the dictation, null when none types (the live-typing driver sets it).
    LiveTyper *liveTyper() const { return liveTyper_.get(); }
    void setLiveTyper(std::unique_ptr<LiveTyper> typer);
    void clearLiveTail() { liveTail_.clear(); }
    // Whether the engine's model was loaded when the dictation began.
    bool modelWasResident() const { return modelWasResident_; }
    // Samples of the capture buffer already fed to live typing (in-app build).
    std::size_t liveFed() const { return liveFed_; }
    void setLiveFed(std::size_t fed) { liveFed_ = fed; }
    const QString &previewCommitted() const { return previewCommitted_; }
    const QString &liveTail() const { return liveTail_; }

    // "released too quickly" on a hold trigger asks to hold the key; every other reason is
    // "Didn't catch that, <reason>".
    QString rejectionMessage(const QString &reason) const;
    // The parameters of "report_capture" for a capture and its outcome word.
    static Param::Object reportParams(const AudioCapture::Diagnostics &diagnostics, const QString &outcome);

private:
    void installDefaults();
    bool microphoneAllowed() const;
    void resetDictationFields();
    void startLiveStage();
    Unheard stopLiveStage();
    void dropCapture();
    void accept(AudioCapture::Capture capture, Unheard unheard);
    void reject(const AudioCapture::Capture &capture);
    void reportCapture(const AudioCapture::Diagnostics &diagnostics, const QString &outcome);
    QString holdMessage() const;

    struct ContextRead;

    AppState &state_;
    Clock &clock_;
    AudioCapture &capture_;
    HotkeyManager &hotkeys_;
    FeedbackSounds &sounds_;
    Seams seams_;

    std::shared_ptr<ContextRead> contextRead_;
    std::unique_ptr<LiveTyper> liveTyper_;
    bool modelWasResident_ = false;
    std::size_t liveFed_ = 0;
    QString previewCommitted_;
    QString liveTail_;
};

} // namespace ravlo
