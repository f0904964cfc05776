#pragma once

#include "LiveHosts.h"
#include "engine/protocol/JSONValue.h"
#include "engine/protocol/Param.h"

#include "tasks/SerialWork.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>
#include <span>
#include <vector>

namespace ravlo {

class AppState;
class AudioCapture;
class Clock;
class Dictation;
class DictationEngine;
class DictationTarget;
struct AppContext;

// Types the words of a dictation into the focused field while the user is still speaking, in
// the build with the in-process recognizer. Every kTick on the clock while the machine records,
// the samples captured since the last tick are handed to the recognizer, which answers the
// committed text of the stream and a tentative tail. Whenever the committed text (or whether
// the tail holds a word) changes, the engine post-processes the committed words ("live":
// spoken commands, the user's dictionary, how many leading Unicode scalars are settled), the
// settled part is formatted for the field, and the dictation's live typer types it. Only
// settled text is typed; the tail only lets the typer recognise revised words.
//
// Pauses: while the tail holds no word, a near-silent chunk (root mean square below
// kQuietRms) is only pushed into the stream, at most kMaxQuietPushes ticks in a row; the first
// such tick after an update prepares the engine's voice check when a typer exists.
//
// Targets: a secure field, a sensitive application, or a context read given up as too slow
// gets nothing sent and nothing typed. While the setup's practice page is the target the panel
// shows the committed text and the tail, and nothing is typed or sent.
//
// The typer is bound once per dictation, on the first settled text, after the correction
// watches of the target application are finished; the dictation log says which route it took,
// or "no field to type into", and, when it stops, why. The dictation keeps the typer, the fed
// count and the tail: its back half finishes the stream (finish(), through the same queue as
// the loop's calls) and types the rest through the same typer.
//
// Failures: a stream that cannot open ("live typing unavailable: %s") or an update that fails
// ("live transcription failed: %s"), both errors in the app log, end the loop; what was typed
// stays. An engine failure types nothing for that update; the next change is sent in full.
//
// Threading: GUI thread. Recognizer calls (open, push, update, finish, discard) run on
// Pool::work one after the other in the order made; the loop makes one call and at most one
// "live" request at a time. The state, the capture, the clock, the engine, the target and the
// host must outlive the driver, and the host the work queued on it.
class LiveTypingDriver : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTick{250};
    static constexpr double kQuietRms = 0.005;
    // A near-silent chunk is only pushed while fewer than this many were pushed in a row.
    static constexpr int kMaxQuietPushes = 12;

    LiveTypingDriver(AppState &state, AudioCapture &capture, Clock &clock, DictationEngine &engine,
                     DictationTarget &target, RecognizerHost &host, QObject *parent = nullptr);
    ~LiveTypingDriver() override;

    // Cancels a running loop, drops a typer the dictation holds without ending it, sets its
    // fed count to 0 and starts the loop for `dictation` (the stream is opened off the GUI
    // thread, then the ticks follow). The loop ends with the dictation at the latest.
    void start(Dictation &dictation);
    // Cancels the running loop; the stream, the typer and the tail are left for the back half.
    void cancel();
    // Throws the live typing of the current dictation away: cancels the loop, closes the
    // stream without a result, takes back everything the typer typed and ends it, and empties
    // the tail.
    void discard();
    // Feeds `unheard`, finishes the stream and answers its final text (after every recognizer
    // call made before).
    QFuture<Result<QString, HostFailure>> finish(std::vector<float> unheard);

    bool isRunning() const;

    // The "live" parameters: the committed text, "complete", and the context keys.
    static Param::Object liveParams(const QString &committed, bool complete, bool voiceCommands,
                                    const AppContext &context);
    // The first `count` Unicode scalars of `text` (all of it when it holds fewer).
    static QString firstScalars(const QString &text, qint64 count);
    // Square root of the mean of the squared samples; 0 for none.
    static double rootMeanSquare(std::span<const float> samples);

signals:
    // The recognizer stream of a dictation has opened: the model is resident.
    void streamOpened();
    // The loop has handled everything of its last tick and waits for the next one.
    void waiting();

private:
    class Loop;
    struct Update;

    void cancelLoop();
    void opened(const QPointer<Loop> &loop, const Result<void, HostFailure> &begun);
    void wait(Loop *loop);
    void tick(Loop *loop);
    void pushed(Loop *loop);
    void updated(Loop *loop, const std::optional<RecognizerHost::Texts> &texts);
    void contextRead(Loop *loop, const Update &update);
    void typeFrom(Loop *loop, const Update &update, const JSONValue::Object *reply);
    void advance(Loop *loop, const Update &update, const QString &settled, const QString &whole);
    // The update is handled: it becomes the last one sent when `record`, and the next tick follows.
    void handled(Loop *loop, const Update *record);
    void prepareVoiceCheck();
    void writeLog(const QString &line) const;

    AppState &state_;
    AudioCapture &capture_;
    Clock &clock_;
    DictationEngine &engine_;
    DictationTarget &target_;
    RecognizerHost &host_;
    SerialWork work_{Pool::work};
    QPointer<Dictation> dictation_;
    QPointer<Loop> loop_;
    // Length in samples of the trimmed speech last sent with "voice_prepare" in this dictation.
    std::size_t voicePrepared_ = 0;
};

} // namespace ravlo
