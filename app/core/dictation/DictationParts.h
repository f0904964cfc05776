#pragma once

#include "LiveHosts.h"
#include "base/AppContext.h"

#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/Param.h"
#include "engine/protocol/TranscriptionReply.h"
#include "typing/insertion/LiveTyperBus.h"

#include <QFuture>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace ravlo {

class AppState;
class AudioCapture;
class Clipboard;
class Clock;
class DaemonSupervisor;
class CorrectionSessions;
class Dictation;
class FeedbackSounds;
class HotkeyManager;
class InsertionJournal;
class LiveTyper;
class Telemetry;
class TextInjector;

// The engine as a dictation uses it: reports whose answers nobody waits for, requests whose
// answers it continues on, and the transcription itself.
class DictationEngine {
public:
    template <typename T> using Reply = EngineRequests::Reply<T>;

    static constexpr double kTranscribeTimeoutS = 60;

    virtual ~DictationEngine() = default;

    // One request whose reply and failure are ignored.
    virtual void send(const QString &op, const Param::Object &params) = 0;
    virtual QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params) = 0;
    // "transcribe", with its own time limit of kTranscribeTimeoutS.
    virtual QFuture<Reply<TranscriptionReply>> transcribe(const Param::Object &params) = 0;
    // After a request failed on the way (the engine not running, the connection lost, no answer
    // in time): answers true once the engine takes requests again (at once when it answers
    // already), false when it has not within `within`. On the GUI thread.
    virtual QFuture<bool> engineBack(std::chrono::milliseconds within) = 0;
};

// DictationEngine on the application's requests to its engine, each with the request limit of
// EngineRequests. The engine is back when the supervisor says that the engine it restarted
// listens, or when a "status" request gets any answer (the engine may have come back before
// the failure reached the dictation). `supervisor` and `clock` must outlive the link.
class EngineRequestsLink final : public DictationEngine {
public:
    EngineRequestsLink(EngineRequests &requests, DaemonSupervisor &supervisor, Clock &clock)
        : requests_(requests), supervisor_(supervisor), clock_(clock)
    {}

    void send(const QString &op, const Param::Object &params) override;
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params) override;
    QFuture<Reply<TranscriptionReply>> transcribe(const Param::Object &params) override;
    QFuture<bool> engineBack(std::chrono::milliseconds within) override;

private:
    EngineRequests &requests_;
    DaemonSupervisor &supervisor_;
    Clock &clock_;
};

// The field a dictation goes into, and what types into it: the text-insertion side. GUI
// thread, except readContext().
class DictationTarget {
public:
    virtual ~DictationTarget() = default;

    // Reads the focused application and field. Runs on the context pool: it touches no
    // GUI-thread state.
    virtual AppContext readContext() = 0;
    // How the last context read found the caret text ("none", "empty", ...).
    virtual QString lastContextSource() = 0;
    // The display name of the application in front, none when it is this application.
    virtual std::optional<QString> frontApplicationName() = 0;
    // Whether this application is the active one (a practice dictation).
    virtual bool applicationIsActive() = 0;
    // Whether a context application is one whose fields are never read.
    virtual bool isSensitiveApplication(const QString &bundleIdentifier) = 0;
    // Whether the accessibility calls are refused although the bus is trusted (a grant gone
    // stale).
    virtual bool accessibilityRefused() = 0;

    // Binds live typing to the focused field of the front application, off the GUI thread:
    // none when no field can take it (nothing or this application in front, a password field).
    virtual QFuture<std::optional<LiveTyperBus::Binding>> bindLiveTyper() = 0;
    // The live typer of a binding.
    virtual std::unique_ptr<LiveTyper> makeLiveTyper(LiveTyperBus::Binding binding) = 0;

    virtual TextInjector &injector() = 0;
    virtual InsertionJournal &journal() = 0;
    virtual CorrectionSessions &corrections() = 0;
    virtual Clipboard &clipboard() = 0;
    // Arms the correction watch after an insertion.
    virtual void watchForCorrection(const QString &utteranceID, const QString &inserted, const AppContext &context) = 0;
};

// What runs while the user speaks: the live preview of the engine build, or live typing when
// the in-process model transcribes. GUI thread only.
class LiveStage {
public:
    virtual ~LiveStage() = default;

    // True when the in-process speech model transcribes (live typing instead of the live
    // preview, no "warm_up").
    virtual bool transcribesInApp() const = 0;
    virtual void startPreview() = 0;
    virtual void stopPreview(bool flushingPanel) = 0;
    // Starts typing `dictation` as it is spoken; its live typer and fed count are the
    // driver's to set.
    virtual void startTyping(Dictation &dictation) = 0;
    // Cancels the running feed task.
    virtual void cancelTyping() = 0;
    // Throws the live typing of the dictation in progress away: the typed text leaves the
    // field and the recognizer stream is closed.
    virtual void discardTyping() = 0;
    // Finishes the recognizer stream with the samples live typing has not fed yet and answers
    // its final text, off the GUI thread (in-app build only).
    virtual QFuture<Result<QString, HostFailure>> finishTyping(std::vector<float> unheard) = 0;
};

// This build has no live preview and no in-process model: nothing runs while the user speaks.
class NoLiveStage final : public LiveStage {
public:
    bool transcribesInApp() const override { return false; }
    void startPreview() override {}
    void stopPreview(bool) override {}
    void startTyping(Dictation &) override {}
    void cancelTyping() override {}
    void discardTyping() override {}
    QFuture<Result<QString, HostFailure>> finishTyping(std::vector<float>) override
    {
        return QtFuture::makeReadyFuture(Result<QString, HostFailure>(HostFailure{QStringLiteral("no speech model")}));
    }
};

// What every dictation works with. All of it outlives the controller and its dictations.
struct DictationParts {
    AppState &state;
    Clock &clock;
    AudioCapture &capture;
    HotkeyManager &hotkeys;
    FeedbackSounds &sounds;
    Telemetry &telemetry;
    DictationEngine &engine;
    DictationTarget &target;
    LiveStage &live;
};

} // namespace ravlo
