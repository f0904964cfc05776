#pragma once

#include "DictationParts.h"
#include "base/AppContext.h"
#include "core/audio/AudioCapture.h"
#include "core/state/HistoryEntry.h"

#include "clock/Clock.h"
#include "engine/protocol/Param.h"
#include "engine/protocol/RequestError.h"
#include "engine/protocol/TranscriptionReply.h"

#include <QFuture>
#include <QObject>
#include <QPromise>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class LiveTyper;
class Trigger;

// The "transcribe" parameters of a dictation's context: "app_bundle_id", "app_name",
// "window_title", "context_before", "context_after" and "field_kind", each only when its field
// is set. isSecureField and the focused field are never sent.
Param::Object contextParameters(const AppContext &context);

// One dictation, from the key press to the text in the field and the machine at rest, with its
// whole record: the capture, the context read, the engine's reply, the live typer and how much
// of the buffer it was fed. Each stage is one method; a stage that waits continues on this
// object, so that a result arriving after the dictation was retired (a new dictation began) is
// dropped by itself.
//
// Front half: start() becomes listening and starts the capture, the live stage, "Tink",
// "warm_up" and the context read; stop() hands an accepted clip over ("Pop", transcribing or
// preparing) or announces why it was dropped ("Bottle", cleared after 2.5 s); either way one
// "report_capture" is sent. Back half: the insertion context is taken, the audio encoded and
// "transcribe" sent; the spoken deletes are carried out, the text formatted and typed,
// journalled, reported, added to the history and watched for corrections. In the in-app build
// the recognizer stream is first finished with the unheard tail, and its final text goes with
// the request; when it cannot be finished, live typing is thrown away and the dictation ends in
// the error "Couldn't transcribe that: <why>". A "transcribe" that fails on its way (the engine
// not running, the connection lost, no answer in time) is sent once more when the engine is
// back, within kEngineBackWait; its text is typed only when the field the dictation began in
// still has the focus (sameTarget), and otherwise kept in History with a notice
// (kFocusMovedMessage). When the second try fails too, the error is shown and the recording is
// kept in History as a row to retry (KeptRecording). A cancelled dictation, and an error reply
// of a running engine, are not sent again. Every back-half step leaves a timeline line in
// the dictation log. A failure always ends in a visible state: an error, or an announcement,
// with the text on the clipboard (in History when the focus moved) unless the dictation is
// sensitive.
//
// A dictation is sensitive when the context read finds a password field or a sensitive
// application, when that read was abandoned as too slow, or when the injector finds the focused
// field sensitive, before the request or when it types the text. Whatever finds it decides for
// the whole dictation: no context and no kept audio are sent ("retain" false), the text is not
// journalled, nor copied when it could not be typed ("Couldn't type it"), no history entry or
// correction watch is made, and a dictation the engine kept anyway is discarded
// ("record_discard").
//
// A dictation begun with the setup's practice page on screen and this application in front is
// a practice dictation: its words go to the page even when another application has come to the
// front since, and are copied, never typed, when the page has left the screen before they came.
//
// Made and owned by the DictationController; GUI thread only.
class Dictation : public QObject {
    Q_OBJECT
public:
    // What a clip that ended without an unheard tail hands over: none (not an empty list).
    using Unheard = std::optional<std::vector<float>>;

    // The context of the dictation as the transcription takes it. `abandoned`: the read did
    // not finish within kContextWait and the context is empty; nothing is known of the field.
    struct InsertionContext {
        AppContext context;
        bool abandoned = false;
    };

    // Announcements shown after a rejected clip and after a tap that was too short.
    static constexpr std::chrono::milliseconds kRejectedShown{2500};
    static constexpr std::chrono::milliseconds kTooSoonShown{2000};
    // How long the transcription waits for the context read begun at the start.
    static constexpr std::chrono::milliseconds kContextWait{400};
    static constexpr int kHistoryLimit = 200;
    static constexpr std::chrono::milliseconds kNotInsertedShown{2500};
    static constexpr std::chrono::milliseconds kEmptyShown{2500};
    static constexpr std::chrono::milliseconds kSummaryShown{2000};
    static constexpr std::chrono::milliseconds kStaleGrantShown{8000};
    // How long a transcription lost on the way waits for the engine to come back (the
    // supervisor restarts a lost engine 1 s after it went, and it listens moments later).
    static constexpr std::chrono::milliseconds kEngineBackWait{20000};

    static inline const QString kFocusMovedMessage = QStringLiteral("The focus moved, so the text is in History");
    // Added to the error of a transcription whose second try failed too.
    static inline const QString kKeptSuffix = QStringLiteral(", the recording is in History");

    static inline const QString kStaleGrantMessage =
        QStringLiteral("The accessibility bus stopped letting RAVLO read text. Turn accessibility off and on again in "
                       "Settings.");

    // `staleGrantShown` is the controller's: the stale-grant announcement is shown once per run
    // of the application.
    Dictation(DictationParts &parts, bool &staleGrantShown, QObject *parent = nullptr);
    ~Dictation() override;

    // --- the front half ---
    void start();
    // Stops the capture and hands the clip over, or rejects it.
    void stop();
    // Stops the capture and forgets it: the detector starts the next capture from its first
    // values, the preview is stopped without flushing its panel and live typing is thrown away.
    void drop();
    // The controller retires the dictation when a new one begins: from then on no stage runs
    // and no late result is applied.
    void retire();
    bool isRetired() const { return retired_; }

    // The context read started by start(); none before.
    std::optional<QFuture<AppContext>> contextTask() const;
    // The context of the dictation, the same for every caller: the first call waits for the
    // read begun at the start, at most kContextWait (then the read is abandoned and the
    // context is empty); later calls are answered with the value taken. Without a read: the
    // empty context.
    QFuture<InsertionContext> contextForInsertion();

    // The live typer of the dictation, null when none types (the live-typing driver sets it).
    LiveTyper *liveTyper() const { return liveTyper_.get(); }
    void setLiveTyper(std::unique_ptr<LiveTyper> typer);
    // Hands the live typer over (to one that still has to take its text back); none is left.
    std::unique_ptr<LiveTyper> takeLiveTyper();
    // Samples of the capture buffer already fed to live typing (in-app build).
    std::size_t liveFed() const { return liveFed_; }
    void setLiveFed(std::size_t fed) { liveFed_ = fed; }
    // The recognizer's latest tentative tail (in-app build): words heard, not committed.
    const QString &liveTail() const { return liveTail_; }
    void setLiveTail(QString tail) { liveTail_ = std::move(tail); }
    // Whether the engine's model was loaded when the dictation began.
    bool modelWasResident() const { return modelWasResident_; }

    // The accepted clip as it was handed to the back half: its diagnostics, how many samples
    // were sent, and the in-app build's unheard tail. None before the hand-over.
    const std::optional<AudioCapture::Diagnostics> &handedDiagnostics() const { return handed_; }
    qint64 samplesSent() const { return samplesSent_; }
    const Unheard &unheard() const { return unheard_; }

    // "released too quickly" on a hold trigger asks to hold the key; every other reason is
    // "Didn't catch that, <reason>".
    static QString rejectionMessage(const QString &reason, const Trigger &trigger);
    // "Hold <key> while you speak".
    static QString holdMessage(const Trigger &trigger);
    // The parameters of "report_capture" for a capture and its outcome word.
    static Param::Object reportParams(const AudioCapture::Diagnostics &diagnostics, const QString &outcome);
    // The in-process model's final text of the dictation and the seconds its finishing took.
    struct OnDeviceText {
        QString text;
        double latencyS = 0;
        bool operator==(const OnDeviceText &) const = default;
    };

    // The "transcribe" parameters for a clip and its context. With `onDevice` (in-app build)
    // they carry its "text" and "asr_latency_s"; without, a live preview that is not empty as
    // "preview_text".
    static Param::Object transcribeParams(const QString &audioBase64, const AudioCapture::Diagnostics &diagnostics,
                                          const AppContext &context, bool sensitive, bool retainAudio,
                                          const QString &livePreview,
                                          const std::optional<OnDeviceText> &onDevice = std::nullopt);
    // Whether the field of `then` (the context read at the start) is the one of `now`: the same
    // application, in the same window where the window was known at the start; the same focused
    // element of the same process where the accessibility bus gave one both times; where it
    // gave none either time, the same window title as well. Nothing known of the field at the
    // start (no application) is never the same field.
    static bool sameTarget(const AppContext &then, const AppContext &now);
    // The short text of a failed request: "Engine not running", "Engine timed out", or the
    // error's own sentence.
    static QString shortMessage(const RequestError &error);
    // The samples as little-endian 32-bit floats in standard Base64.
    static QString encodeAudio(const std::vector<float> &samples);

private:
    // Continues `future` on this dictation while it has not been retired.
    template <typename T, typename Then> void then(const QFuture<T> &future, Then next);

    Unheard stopLiveStage();
    void accept(AudioCapture::Capture capture, Unheard unheard);
    void reject(const AudioCapture::Capture &capture);
    void reportCapture(const AudioCapture::Diagnostics &diagnostics, const QString &outcome);

    // The back half, one method per stage.
    void transcribe(AudioCapture::Capture capture);
    void contextTaken(const InsertionContext &taken);
    void finishStream(std::vector<float> audio, QFuture<bool> fieldSensitive);
    void encode(std::vector<float> audio, QFuture<bool> fieldSensitive);
    void encoded(const QString &audio, QFuture<bool> fieldSensitive);
    void send(const QString &audio);
    void request();
    void failed(const RequestError &error);
    void awaitEngine(const RequestError &error);
    void receiveRetried(const TranscriptionReply &reply);
    void focusMoved(const TranscriptionReply &reply);
    bool keepRecording();
    void receive(const TranscriptionReply &reply);
    void deleteForCommands();
    void insertOrAnnounce();
    void insertText();
    void formatText();
    void copyPracticeText();
    void finishLiveTyping();
    void inserted(bool inserted);
    void copyUntyped();
    void afterInsertionReport();
    void keepInHistory();
    HistoryEntry historyEntry() const;
    void prependToHistory(HistoryEntry entry);
    void emptyText();
    void endLiveTyper();
    void mark(const QString &label) const;
    static void appendToLog(const QString &line);
    QString strategyName() const;

    struct ContextRead {
        QFuture<AppContext> task;
        std::optional<InsertionContext> taken;
        std::optional<QPromise<InsertionContext>> waiting; // while the first caller waits
    };

    DictationParts &parts_;
    bool &staleGrantShown_;
    bool retired_ = false;
    bool dropped_ = false; // cancelled (drop()): not sent again

    // The front half.
    std::optional<ContextRead> contextRead_;
    std::unique_ptr<LiveTyper> liveTyper_;
    bool practice_ = false; // begun into the practice page
    bool modelWasResident_ = false;
    std::size_t liveFed_ = 0;
    QString liveTail_;

    // The back half.
    std::optional<AudioCapture::Diagnostics> handed_;
    Unheard unheard_;
    Clock::Instant released_{};
    qint64 samplesSent_ = 0;
    std::shared_ptr<const std::vector<float>> samples_; // the clip sent, for a recording kept
    Param::Object request_;                             // the "transcribe" parameters sent
    bool retried_ = false;                              // sent once more after a failure on the way
    AppContext context_;
    bool contextFromJournal_ = false; // its text before the caret is the journal's, not the field's
    bool sensitive_ = false;
    std::optional<OnDeviceText> onDevice_;
    TranscriptionReply reply_;
    bool deleted_ = false;
    QString formatted_;
    QString typedPrefix_;
    bool inserted_ = false;
};

} // namespace ravlo
