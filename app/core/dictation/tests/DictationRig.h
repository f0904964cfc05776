#pragma once

// The world of a dictation on fakes, as the composition root builds it: the state object on
// fake keys, microphone, sounds and activity, the typing services on a scripted accessibility
// bus, clipboard and front application, and the dictation controller, wired as the application
// wires them. The engine the dictations talk to is the test's.

#include "DictationFakes.h"
#include "core/state/tests/FakeComponents.h"

#include "base/Preferences.h"
#include "core/dictation/DictationController.h"
#include "core/dictation/DictationServices.h"
#include "core/dictation/DictationWiring.h"
#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "access/fake/FakeAccessibility.h"
#include "clipboard/fake/FakeClipboard.h"
#include "clock/fake/ManualClock.h"
#include "frontapp/fake/FakeFrontApp.h"
#include "tasks/Tasks.h"
#include "testing/TestApplication.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ravlo::testing {

// The process-wide folders of the state object's own components: never the user's.
inline void isolateHome()
{
    static QTemporaryDir home;
    static const bool done = [] {
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        return true;
    }();
    (void)done;
    testApplication();
}

// Holds a context read on its pool thread until the test lets it go (at most 10 s).
struct ReadGate {
    void wait()
    {
        using namespace std::chrono_literals;
        std::unique_lock lock(mutex);
        (void)opened.wait_for(lock, 10s, [this] { return open; });
    }
    void release()
    {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
};

// The typing services as the dictation sees them, with what a test may put in their place: a
// context read held at a gate, or a context and front application of its own.
class TargetStandIn final : public DictationTarget {
public:
    explicit TargetStandIn(DictationServices &services) : services_(services) {}

    AppContext readContext() override
    {
        if (gate)
            gate->wait();
        return context ? context() : services_.readContext();
    }
    QString lastContextSource() override { return services_.lastContextSource(); }
    std::optional<QString> frontApplicationName() override
    {
        return frontName ? frontName() : services_.frontApplicationName();
    }
    bool applicationIsActive() override { return services_.applicationIsActive(); }
    bool isSensitiveApplication(const QString &bundle) override { return services_.isSensitiveApplication(bundle); }
    bool accessibilityRefused() override { return services_.accessibilityRefused(); }
    QFuture<std::optional<LiveTyperBus::Binding>> bindLiveTyper() override
    {
        if (typers)
            return QtFuture::makeReadyFuture(typers->bind());
        return services_.bindLiveTyper();
    }
    std::unique_ptr<LiveTyper> makeLiveTyper(LiveTyperBus::Binding binding) override
    {
        if (typers)
            return typers->make();
        return services_.makeLiveTyper(std::move(binding));
    }
    TextInjector &injector() override { return services_.injector(); }
    InsertionJournal &journal() override { return services_.journal(); }
    CorrectionSessions &corrections() override { return services_.corrections(); }
    Clipboard &clipboard() override { return services_.clipboard(); }
    void watchForCorrection(const QString &utteranceID, const QString &inserted, const AppContext &context) override
    {
        services_.watchForCorrection(utteranceID, inserted, context);
    }

    // Live typers of the test's own instead of the services' (null: the services').
    struct TyperSource {
        virtual ~TyperSource() = default;
        virtual std::optional<LiveTyperBus::Binding> bind() = 0;
        virtual std::unique_ptr<LiveTyper> make() = 0;
    };
    TyperSource *typers = nullptr;

    // Set before a dictation starts; read on the context pool.
    ReadGate *gate = nullptr;
    std::function<AppContext()> context;
    std::function<std::optional<QString>()> frontName;

private:
    DictationServices &services_;
};

// The live stage of the in-app build when `inApp` is set; records its calls. With `forward`
// set, the calls go on to that stage (the drivers under test).
class RecordingLiveStage final : public LiveStage {
public:
    bool transcribesInApp() const override { return forward ? forward->transcribesInApp() : inApp; }
    void startPreview() override
    {
        calls.push_back("start preview");
        if (forward)
            forward->startPreview();
    }
    void stopPreview(bool flushing) override
    {
        calls.push_back(flushing ? "stop preview" : "drop preview");
        if (forward)
            forward->stopPreview(flushing);
    }
    void startTyping(Dictation &dictation) override
    {
        calls.push_back("start typing");
        if (forward)
            forward->startTyping(dictation);
    }
    void cancelTyping() override
    {
        calls.push_back("cancel typing");
        if (forward)
            forward->cancelTyping();
    }
    void discardTyping() override
    {
        calls.push_back("discard typing");
        if (forward)
            forward->discardTyping();
    }
    // Answers `finished` at once (or the forward stage's answer); the tails it was given are
    // kept apart from the calls.
    QFuture<Result<QString, HostFailure>> finishTyping(std::vector<float> unheard) override
    {
        finishedWith.push_back(unheard);
        if (forward)
            return forward->finishTyping(std::move(unheard));
        return QtFuture::makeReadyFuture(finished);
    }

    LiveStage *forward = nullptr;

    bool inApp = false;
    Result<QString, HostFailure> finished = QString();
    std::vector<std::string> calls;
    std::vector<std::vector<float>> finishedWith;
};

// An engine that records what a dictation sends: reports are answered at once with an empty
// object, "transcribe" and the wait for the engine to come back are held for ever.
class RecordingEngine final : public DictationEngine {
public:
    struct Sent {
        QString op;
        Param::Object params;
        friend bool operator==(const Sent &, const Sent &) = default;
    };

    void send(const QString &op, const Param::Object &params) override { sent.push_back({op, params}); }
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params) override
    {
        sent.push_back({op, params});
        return QtFuture::makeReadyFuture(Reply<JSONValue::Object>(JSONValue::Object{}));
    }
    QFuture<Reply<TranscriptionReply>> transcribe(const Param::Object &params) override
    {
        transcribed.push_back(params);
        held.emplace_back();
        held.back().start();
        return held.back().future();
    }

    // Held until the test answers it (waits).
    QFuture<bool> engineBack(std::chrono::milliseconds within) override
    {
        waits.push_back(within);
        backs.emplace_back();
        backs.back().start();
        return backs.back().future();
    }

    std::vector<Sent> sent;
    std::vector<Param::Object> transcribed;
    std::vector<QPromise<Reply<TranscriptionReply>>> held;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<QPromise<bool>> backs;
};

// The world, built and wired in the composition root's order and taken down in reverse.
// `engine` null: the dictations talk to the engine on the state object's socket.
struct DictationWorld {
    DictationWorld(Clock &clock, Telemetry &telemetry, const QTemporaryDir &folder, Preferences &preferences,
                   std::function<void(AppState::Components &)> adjust, DictationEngine *engine = nullptr,
                   std::unique_ptr<CorrectionSessions> sessions = nullptr,
                   std::function<bool()> accessibilityRefused = {})
    {
        isolateHome();
        FakeComponents fakes(folder, &preferences);
        keys = fakes.keys;
        sounds = fakes.sounds;
        microphone = fakes.microphone;
        if (adjust)
            adjust(fakes.components);
        state = std::make_unique<AppState>(clock, telemetry, std::move(fakes.components));
        services = std::make_unique<DictationServices>(
            *state, DictationServices::Layers{accessibility, clipboard, frontApp, std::move(sessions),
                                              std::make_unique<SilentToast>(), std::move(accessibilityRefused)});
        target = std::make_unique<TargetStandIn>(*services);
        if (!engine) {
            link = std::make_unique<EngineRequestsLink>(state->requests(), state->supervisor(), clock);
            engine = link.get();
        }
        controller = std::make_unique<DictationController>(DictationParts{*state, state->clock(), state->capture(),
                                                                          state->hotkeys(), state->sounds(), telemetry,
                                                                          *engine, *target, live});
        wireDictation(*state, *controller);
        wireCorrections(state->hotkeys(), *services);
    }

    ~DictationWorld()
    {
        unwireDictation(*state);
        controller.reset();
        waitForPools();
        QCoreApplication::processEvents();
        link.reset();
        target.reset();
        services.reset();
        state.reset();
    }

    DictationWorld(const DictationWorld &) = delete;
    DictationWorld &operator=(const DictationWorld &) = delete;

    // The dictation in progress; fails the test when there is none.
    Dictation &dictation() const
    {
        if (!controller->current())
            throw std::logic_error("no dictation in progress");
        return *controller->current();
    }

    FakeAccessibility accessibility;
    FakeClipboard clipboard;
    FakeFrontApp frontApp;
    RecordingLiveStage live;
    FakeKeys *keys = nullptr;
    FakeSoundPlayer *sounds = nullptr;
    FakeMicrophone *microphone = nullptr;
    std::unique_ptr<AppState> state;
    std::unique_ptr<DictationServices> services;
    std::unique_ptr<TargetStandIn> target;
    std::unique_ptr<EngineRequestsLink> link;
    std::unique_ptr<DictationController> controller;
};

} // namespace ravlo::testing
