#pragma once

// The live drivers in the world of a dictation: the state object, the typing services and the
// controller on fakes (DictationRig.h), a scripted engine, and model hosts whose answers the
// test sets. The live stage of the world forwards to the drivers under test.

#include "DictationRig.h"

#include "base/DictationLog.h"
#include "core/audio/tests/Clips.h"
#include "core/dictation/LiveDrivers.h"
#include "core/dictation/LivePreviewDriver.h"
#include "core/dictation/LiveTypingDriver.h"

#include "audio/fake/FakeMicrophone.h"
#include "testing/WaitUntil.h"

#include <QFile>

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace ravlo::testing {

// An engine that answers "preview" and "live" from a script (each answer once, in order) or
// with their own text (`echoes`), and holds them when the script is empty, answers every other request at once with an
// empty object, and holds "transcribe". GUI thread.
class ScriptedEngine final : public DictationEngine {
public:
    struct Sent {
        QString op;
        Param::Object params;
    };

    void send(const QString &op, const Param::Object &params) override { sent.push_back({op, params}); }
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params) override
    {
        sent.push_back({op, params});
        if (op != QLatin1String("preview") && op != QLatin1String("live"))
            return QtFuture::makeReadyFuture(Reply<JSONValue::Object>(JSONValue::Object{}));
        if (echoes.count(op)) {
            // The text as it came, all of it settled (in Unicode scalars).
            const QString text = params.at(QStringLiteral("text")).jsonObject().toString();
            return QtFuture::makeReadyFuture(Reply<JSONValue::Object>(
                JSONValue::Object{{QStringLiteral("text"), text}, {QStringLiteral("settled"), text.toUcs4().size()}}));
        }
        std::deque<Reply<JSONValue::Object>> &script = scripts[op];
        if (!script.empty()) {
            Reply<JSONValue::Object> answer = script.front();
            script.pop_front();
            return QtFuture::makeReadyFuture(answer);
        }
        auto promise = std::make_shared<QPromise<Reply<JSONValue::Object>>>();
        promise->start();
        held.push_back(promise);
        return promise->future();
    }
    QFuture<Reply<TranscriptionReply>> transcribe(const Param::Object &params) override
    {
        transcribed.push_back(params);
        heldTranscriptions.emplace_back();
        heldTranscriptions.back().start();
        return heldTranscriptions.back().future();
    }

    // An engine that is away stays away.
    QFuture<bool> engineBack(std::chrono::milliseconds) override { return QtFuture::makeReadyFuture(false); }

    void script(const QString &op, JSONValue::Object reply) { scripts[op].emplace_back(std::move(reply)); }
    // The engine is not there for the next request of `op`.
    void scriptFailure(const QString &op)
    {
        scripts[op].emplace_back(RequestError::client(DaemonClient::ClientError::notRunning()));
    }

    std::vector<Param::Object> paramsOf(const QString &op) const
    {
        std::vector<Param::Object> matching;
        for (const Sent &one : sent)
            if (one.op == op)
                matching.push_back(one.params);
        return matching;
    }
    std::size_t count(const QString &op) const { return paramsOf(op).size(); }

    std::map<QString, std::deque<Reply<JSONValue::Object>>> scripts;
    std::set<QString> echoes; // operations answered with their own text, all settled
    std::vector<Sent> sent;
    std::vector<std::shared_ptr<QPromise<Reply<JSONValue::Object>>>> held;
    std::vector<Param::Object> transcribed;
    std::vector<QPromise<Reply<TranscriptionReply>>> heldTranscriptions;
};

// The calls a fake host was given, in order ("begin", "append 4000", ...). Thread-safe: the
// hosts are called on pool threads.
class HostCalls {
public:
    void add(std::string call)
    {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> all() const
    {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::size_t count(const std::string &prefix) const
    {
        std::size_t n = 0;
        for (const std::string &call : all())
            n += call.rfind(prefix, 0) == 0 ? 1 : 0;
        return n;
    }

protected:
    mutable std::mutex mutex_;

private:
    std::vector<std::string> calls_;
};

// A preview transcriber whose transcript is what the test sets.
class FakePreviewHost final : public PreviewHost, public HostCalls {
public:
    Result<void, HostFailure> begin() override
    {
        add("begin");
        const std::lock_guard lock(mutex_);
        return beginFailure ? Result<void, HostFailure>(*beginFailure) : Result<void, HostFailure>();
    }
    void append(const std::vector<float> &samples, int sampleRate) override
    {
        add("append " + std::to_string(samples.size()) + " at " + std::to_string(sampleRate));
    }
    QString transcript() override
    {
        add("transcript");
        const std::lock_guard lock(mutex_);
        return current;
    }
    QString end() override
    {
        add("end");
        const std::lock_guard lock(mutex_);
        return final;
    }

    void setTranscript(const QString &text)
    {
        const std::lock_guard lock(mutex_);
        current = text;
    }
    void setFinal(const QString &text)
    {
        const std::lock_guard lock(mutex_);
        final = text;
    }
    void failBegin(const QString &description)
    {
        const std::lock_guard lock(mutex_);
        beginFailure = HostFailure{description};
    }

private:
    std::optional<HostFailure> beginFailure;
    QString current;
    QString final;
};

// A recognizer that answers its updates from a script (none when it runs out).
class FakeRecognizerHost final : public RecognizerHost, public HostCalls {
public:
    using Update = Result<std::optional<Texts>, HostFailure>;

    Result<void, HostFailure> begin() override
    {
        add("begin");
        const std::lock_guard lock(mutex_);
        return beginFailure ? Result<void, HostFailure>(*beginFailure) : Result<void, HostFailure>();
    }
    void push(const std::vector<float> &samples) override { add("push " + std::to_string(samples.size())); }
    Update update(const std::vector<float> &adding) override
    {
        add("update " + std::to_string(adding.size()));
        const std::lock_guard lock(mutex_);
        if (updates.empty())
            return std::optional<Texts>();
        Update next = updates.front();
        updates.pop_front();
        return next;
    }
    Result<QString, HostFailure> finish(const std::vector<float> &adding) override
    {
        add("finish " + std::to_string(adding.size()));
        const std::lock_guard lock(mutex_);
        return finished;
    }
    void discard() override { add("discard"); }

    void script(const QString &committed, const QString &tentative)
    {
        const std::lock_guard lock(mutex_);
        updates.emplace_back(std::optional<Texts>(Texts{committed, tentative}));
    }
    void scriptFailure(const QString &description)
    {
        const std::lock_guard lock(mutex_);
        updates.emplace_back(HostFailure{description});
    }
    void failBegin(const QString &description)
    {
        const std::lock_guard lock(mutex_);
        beginFailure = HostFailure{description};
    }
    void setFinished(Result<QString, HostFailure> result)
    {
        const std::lock_guard lock(mutex_);
        finished = std::move(result);
    }

private:
    std::optional<HostFailure> beginFailure;
    std::deque<Update> updates;
    Result<QString, HostFailure> finished = QString();
};

// A FakeLiveTyper that stops during its `stopAt`-th advance, having typed that advance's text.
class StoppingLiveTyper final : public LiveTyper {
public:
    StoppingLiveTyper(std::shared_ptr<LiveTyperRecord> record, int stopAt, QString reason)
        : record_(record), inner_(record), stopAt_(stopAt), reason_(std::move(reason))
    {}
    QString typed() const override { return inner_.typed(); }
    bool stopped() const override { return inner_.stopped(); }
    std::optional<QString> stopReason() const override { return inner_.stopReason(); }
    qint64 lateAnswers() const override { return inner_.lateAnswers(); }
    Route route() const override { return Route::keystrokes; }
    QFuture<bool> show(const QString &text) override { return inner_.show(text); }
    QFuture<bool> advance(const QString &text, const QString &whole) override
    {
        QFuture<bool> answer = inner_.advance(text, whole);
        if (++advances_ == stopAt_) {
            record_->typed = text;
            record_->stopReason = reason_;
        }
        return answer;
    }
    QFuture<bool> finish(const QString &text) override { return inner_.finish(text); }
    void end() override { inner_.end(); }

private:
    std::shared_ptr<LiveTyperRecord> record_;
    FakeLiveTyper inner_;
    int stopAt_;
    QString reason_;
    int advances_ = 0;
};

// Live typers of the test's own: a FakeLiveTyper on a record the test keeps (one that stops
// at its `stopAt`-th advance when that is set), or none when `refuses` is set; counts how often
// it was asked to bind.
class FakeTyperSource final : public TargetStandIn::TyperSource {
public:
    std::optional<LiveTyperBus::Binding> bind() override
    {
        ++binds;
        if (refuses)
            return std::nullopt;
        return LiveTyperBus::Binding{};
    }
    std::unique_ptr<LiveTyper> make() override
    {
        record = std::make_shared<LiveTyperRecord>();
        if (stopAt > 0)
            return std::make_unique<StoppingLiveTyper>(record, stopAt, stopReason);
        return std::make_unique<FakeLiveTyper>(record);
    }

    int stopAt = 0;
    QString stopReason;
    bool refuses = false;
    int binds = 0;
    std::shared_ptr<LiveTyperRecord> record;
};

// The world with both drivers on fake hosts. `inApp`: the live stage types (the in-app build);
// otherwise it previews. In front: "Notes" (identifier "editor") with the field "Dear team,",
// the caret at its end.
struct LiveRig {
    explicit LiveRig(bool inApp)
        : world(
              clock, telemetry, folder, preferences,
              [](AppState::Components &components) {
                  components.permissions.accessibilityTrusted = [] { return true; };
                  components.permissions.queryMicrophone = [](std::function<void(bool)> answer) { answer(true); };
              },
              &engine, std::make_unique<RecordingSessions>()),
          state(*world.state), microphone(world.microphone),
          preview(state, state.capture(), clock, engine, previewHost),
          typing(state, state.capture(), clock, engine, *world.target, recognizer),
          stage(&preview, inApp ? &typing : nullptr)
    {
        sessions = static_cast<RecordingSessions *>(&world.services->corrections());
        state.refreshPermissions();
        world.live.forward = &stage;
        DictationLog::setLocationForTesting(folder.filePath("dictation.log"));
        QObject::connect(&preview, &LivePreviewDriver::waiting, &preview, [this] { ++waits; });
        QObject::connect(&typing, &LiveTypingDriver::waiting, &typing, [this] { ++waits; });
        QObject::connect(&typing, &LiveTypingDriver::streamOpened, &typing, [this] { ++opened; });

        world.accessibility.addApplication(kEditorPid, "Notes", "Draft — Notes");
        world.accessibility.setFocusedApplication(kEditorPid);
        world.frontApp.setCurrent(FrontApplication{kEditorPid, "editor", "Notes", {}});
        FakeAccessibility::Element field;
        field.text = QStringLiteral("Dear team,");
        field.caret = field.text.size();
        field.focused = true;
        editorField = world.accessibility.addElement(field);
        world.accessibility.setFocus(kEditorPid, editorField);
    }

    ~LiveRig()
    {
        world.live.forward = nullptr;
        waitForPools();
        QCoreApplication::processEvents();
        DictationLog::setLocationForTesting(std::nullopt);
    }

    LiveRig(const LiveRig &) = delete;
    LiveRig &operator=(const LiveRig &) = delete;

    static constexpr qint64 kEditorPid = 42;

    // Starts a dictation and waits until its loop waits for the first tick (a real model may
    // take `limit` to load).
    void begin(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const int before = waits;
        state.beginDictation();
        ASSERT_TRUE(state.strellState().isRecording());
        ASSERT_TRUE(waitUntil([&] { return waits > before; }, limit));
    }

    // One tick of the loop, handled to its end (a real model may take `limit` for it).
    bool tick(std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const int before = waits;
        clock.advance(LiveTypingDriver::kTick);
        return waitUntil([&] { return waits > before; }, limit);
    }

    // `seconds` of speech-like audio or of near silence into the capture.
    void speak(double seconds = 0.1) { microphone->push(voiced(std::size_t(seconds * 16000))); }
    void hush(double seconds = 0.1) { microphone->push(silence(std::size_t(seconds * 16000))); }
    // Audio above the quiet level that the trim of a clip still takes for silence.
    void murmur(double seconds = 0.1) { microphone->push(voiced(std::size_t(seconds * 16000), 0.011f)); }

    QStringList logTexts() const
    {
        QFile file(folder.filePath("dictation.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList texts;
        for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts))
            texts.append(line.section(QStringLiteral("  "), 1));
        return texts;
    }

    QString fieldText() const { return world.accessibility.element(editorField).text; }

    QTemporaryDir folder;
    Preferences preferences{folder.filePath("config/preferences.json")};
    ManualClock clock;
    RecordingTelemetry telemetry;
    ScriptedEngine engine;
    DictationWorld world;
    AppState &state;
    FakeMicrophone *microphone;
    FakePreviewHost previewHost;
    FakeRecognizerHost recognizer;
    LivePreviewDriver preview;
    LiveTypingDriver typing;
    LiveDrivers stage;
    RecordingSessions *sessions = nullptr;
    int editorField = -1;
    int waits = 0;
    int opened = 0;
};

} // namespace ravlo::testing
