// When the speech models give their memory back: the state object on fakes, with the real
// in-process hosts on generated models (a random recognizer model, the transcriber's test
// model), an engine stand-in on the socket, the memory-pressure fake and a manual clock.

#include "core/state/AppState.h"
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include "base/Preferences.h"
#include "base/tests/LogCapture.h"
#include "base/tests/RecordingTelemetry.h"
#include "core/state/StatusTicker.h"
#include "engine/models/GraniteCore.h"
#include "engine/models/LumoPreview.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/tests/AwaitReply.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"

#include "clock/fake/ManualClock.h"
#include "pressure/fake/FakeMemoryPressure.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include "ModelMaker.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::EngineStandIn;
using ravlo::testing::LogCapture;
using ravlo::testing::RecordingTelemetry;

namespace {

const QString kPreviewModel = QStringLiteral(LUMO_TEST_MODELS_DIR "/valid");

// Statuses of the engine, as it writes them.
const std::string kModelResident = R"({"ok":true,"ready":true,"lifecycle":{"resident":true}})";
const std::string kModelAtRest = R"({"ok":true,"ready":true,"lifecycle":{"resident":false}})";

std::string statusOnBattery(bool onBattery)
{
    return std::string(R"({"ok":true,"ready":true,"lifecycle":{"resident":true,"on_battery":)") +
           (onBattery ? "true" : "false") + "}}";
}

class ModelResidencyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        testApplication();
        recognizerFolder_ = new QTemporaryDir;
        rv_models::write_model_folder(recognizerFolder_->path().toStdString(),
                                      rv_models::random_model(rv_models::Geometry{}),
                                      rv_models::random_vocabulary(rv_models::Geometry{}.vocabulary));
    }
    static void TearDownTestSuite()
    {
        delete recognizerFolder_;
        recognizerFolder_ = nullptr;
    }

    ModelResidencyTest() { build(); }
    ~ModelResidencyTest() override { EngineIdentity::shared().setPid(std::nullopt); }

    // A new state object, with the engine's stand-in answering on its socket.
    void build()
    {
        engine.reset();
        state.reset();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        pressure = fakes.pressure;
        AppState::Components &components = fakes.components;
        components.permissions.accessibilityTrusted = [] { return false; };
        components.permissions.queryMicrophone = [](std::function<void(bool)> answer) { answer(false); };
        components.recognizerModel = recognizerFolder_->path();
        components.previewModel = kPreviewModel;
        state = std::make_unique<AppState>(clock, telemetry, std::move(components));
        startEngine();
    }

    void startEngine()
    {
        engine = std::make_unique<EngineStandIn>(state->supervisor().socketPath().toStdString());
        engine->reply("status", kModelResident);
        EngineIdentity::shared().setPid(::getpid());
    }

    // start(), and the first status and history refresh it runs, answered.
    void startAndSettle()
    {
        state->start();
        ASSERT_TRUE(waitUntil([&] { return engine->count("history") == 1; }));
    }

    // Both in-process models in memory, the recognizer used a moment ago (a session begun and
    // finished), as after a dictation with live typing.
    void loadBothModels()
    {
        ASSERT_TRUE(state->granite().begin().ok());
        ASSERT_TRUE(state->granite().finish({}).ok());
        state->setAppModelResident(true);
        ASSERT_TRUE(state->lumo().load().ok());
        ASSERT_TRUE(state->granite().isLoaded());
    }

    void refreshStatusAndWait()
    {
        bool done = false;
        state->refreshStatus([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
    }

    // One more round trip after the requests made so far. Requests travel on several threads,
    // so it does not prove that every earlier answer was handled: only for checks that nothing
    // more was asked, never to wait for an answer.
    void settleRequests() { (void)ravlo::testing::awaitReply(state->requests().request("ping", {})); }

    std::vector<std::string> appLines() const { return log.texts(QtInfoMsg, "app"); }

    static inline QTemporaryDir *recognizerFolder_ = nullptr;

    QTemporaryDir folder;
    ManualClock clock;
    RecordingTelemetry telemetry;
    std::unique_ptr<Preferences> preferences;
    FakeMemoryPressure *pressure = nullptr;
    std::unique_ptr<AppState> state;
    std::unique_ptr<EngineStandIn> engine;
    LogCapture log;
};

// Counts the emissions of one signal.
struct SignalCount {
    template <typename Signal> SignalCount(AppState *state, Signal signal)
    {
        QObject::connect(state, signal, &context, [this] { ++n; });
    }
    QObject context;
    int n = 0;
};

} // namespace

TEST_F(ModelResidencyTest, TheWatchRunsFromStartToShutdownWhichReleasesBothModels)
{
    EXPECT_TRUE(state->transcribesInAppBuild()); // a recognizer model was given
    EXPECT_FALSE(state->appModelResident());
    EXPECT_FALSE(pressure->isWatching());
    startAndSettle();
    EXPECT_TRUE(pressure->isWatching());
    loadBothModels();

    state->shutdown();
    EXPECT_FALSE(pressure->isWatching());
    EXPECT_FALSE(state->lumo().isLoaded());
    EXPECT_FALSE(state->granite().isLoaded());
    EXPECT_FALSE(state->appModelResident());
}

TEST_F(ModelResidencyTest, EveryAssignmentOfTheResidentFlagNotifies)
{
    SignalCount changed(state.get(), &AppState::appModelResidentChanged);
    state->setAppModelResident(true);
    state->setAppModelResident(true);
    state->setAppModelResident(false);
    EXPECT_EQ(changed.n, 3);
    EXPECT_FALSE(state->appModelResident());
}

// At rest, memory pressure releases all three models, and asks for nothing else.
TEST_F(ModelResidencyTest, PressureAtRestReleasesAllThreeModels)
{
    startAndSettle();
    loadBothModels();
    const int statuses = engine->count("status");

    pressure->raise();
    EXPECT_FALSE(state->lumo().isLoaded());
    EXPECT_FALSE(state->granite().isLoaded());
    EXPECT_FALSE(state->appModelResident());
    EXPECT_FALSE(state->releaseWhenDone());
    ASSERT_TRUE(waitUntil([&] { return engine->count("release_model") == 1; }));
    settleRequests();

    for (const QJsonObject &request : engine->requests()) {
        if (request.value("op") == "release_model") {
            EXPECT_EQ(request.value("params").toObject(), QJsonObject());
        }
    }
    EXPECT_EQ(engine->count("status"), statuses); // no status refresh
    EXPECT_TRUE(telemetry.captures.empty());      // no event
    EXPECT_EQ(appLines(), std::vector<std::string>{"memory pressure: releasing both models"});
}

// During a dictation memory pressure only marks the in-process model for release; the release
// comes with the first state that is not busy.
TEST_F(ModelResidencyTest, PressureDuringADictationWaitsForItsEnd)
{
    startAndSettle();
    const StrellState ends[] = {StrellState::idle(), StrellState::error("Couldn't start the microphone"),
                                StrellState::announcing("Didn't catch that")};
    for (const StrellState &end : ends) {
        SCOPED_TRACE(end.describe().toStdString());
        loadBothModels();
        log.messages.clear();
        state->setStrellState(StrellState::listening());

        pressure->raise();
        EXPECT_TRUE(state->releaseWhenDone());
        EXPECT_EQ(appLines(), std::vector<std::string>{"speech model release deferred until the dictation ends"});
        state->setStrellState(StrellState::speaking());
        state->setStrellState(StrellState::transcribing());
        EXPECT_TRUE(state->granite().isLoaded());
        EXPECT_TRUE(state->appModelResident());
        EXPECT_TRUE(state->lumo().isLoaded()); // the preview is kept

        state->setStrellState(end);
        EXPECT_FALSE(state->granite().isLoaded());
        EXPECT_FALSE(state->appModelResident());
        EXPECT_FALSE(state->releaseWhenDone());
        EXPECT_TRUE(state->lumo().isLoaded());
        EXPECT_EQ(appLines().size(), 1u); // the busy states in between asked for nothing more
        state->setStrellState(StrellState::idle());
    }
    settleRequests();
    EXPECT_EQ(engine->count("release_model"), 0);
}

// The user's release, with the engine answering or not running: the preview goes at once, the
// in-process model at once or after the dictation, and the status is refreshed before the
// event is reported.
TEST_F(ModelResidencyTest, TheUsersReleaseFreesEverythingAndRefreshesTheStatus)
{
    struct Row {
        const char *name;
        StrellState during;
        bool engineRunning;
    };
    const Row rows[] = {
        {"at rest", StrellState::idle(), true},
        {"while transcribing", StrellState::transcribing(), true},
        {"engine not running", StrellState::idle(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        build();
        if (!row.engineRunning)
            engine.reset();
        loadBothModels();
        state->setStrellState(row.during);
        SignalCount statusChanged(state.get(), &AppState::statusChanged);

        bool done = false;
        state->releaseModel([&] { done = true; });
        // The preview goes first, whatever the state (off the GUI thread, which a model run in
        // progress must not hold up); the in-process model waits for the end of a dictation.
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_FALSE(state->lumo().isLoaded());
        EXPECT_EQ(state->granite().isLoaded(), row.during.isBusy());
        EXPECT_EQ(state->releaseWhenDone(), row.during.isBusy());

        ASSERT_EQ(telemetry.captures.size(), 1u);
        EXPECT_EQ(telemetry.captures[0], (RecordingTelemetry::Report{"engine_unloaded", {}, {}}));
        telemetry.captures.clear();
        if (row.engineRunning) {
            EXPECT_EQ(engine->ops(), (std::vector<QString>{"release_model", "status", "report_client_state"}));
            EXPECT_EQ(statusChanged.n, 1);
            ASSERT_TRUE(state->status());
        }

        state->setStrellState(StrellState::inserting());
        state->setStrellState(StrellState::idle());
        EXPECT_FALSE(state->granite().isLoaded());
        EXPECT_FALSE(state->appModelResident());
    }
}

// The in-process model goes at the first status refresh after its idle limit has passed: the
// battery limit when the engine's status says so, else the plugged-in one (also without a
// status). Never during a dictation.
TEST_F(ModelResidencyTest, TheInProcessModelGoesOnceIdleLongerThanItsLimit)
{
    struct Row {
        const char *name;
        int pluggedInS;
        int onBatteryS;
        std::optional<bool> onBattery; // none: no status (the engine does not answer)
        std::chrono::seconds idle;
        StrellState during;
        std::optional<int> releasedAfterS; // the limit the line names; none: kept
    };
    const Row rows[] = {
        {"299 s of 300", 300, 300, false, 299s, StrellState::idle(), std::nullopt},
        {"300 s of 300", 300, 300, false, 300s, StrellState::idle(), std::nullopt},
        {"301 s of 300", 300, 300, false, 301s, StrellState::idle(), 300},
        {"on battery, 61 s of 60", 600, 60, true, 61s, StrellState::idle(), 60},
        {"on battery, 59 s of 60", 600, 60, true, 59s, StrellState::idle(), std::nullopt},
        {"plugged in, 61 s of 600", 600, 60, false, 61s, StrellState::idle(), std::nullopt},
        {"plugged in, 601 s of 600", 600, 60, false, 601s, StrellState::idle(), 600},
        {"no status, 61 s of 600", 600, 60, std::nullopt, 61s, StrellState::idle(), std::nullopt},
        {"no status, 601 s of 600", 600, 60, std::nullopt, 601s, StrellState::idle(), 600},
        {"listening, 301 s of 300", 300, 300, false, 301s, StrellState::listening(), std::nullopt},
        {"announcing, 301 s of 300", 300, 300, false, 301s, StrellState::announcing("Ready"), 300},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        build();
        Settings settings = state->settings();
        settings.idleSecondsPluggedIn = row.pluggedInS;
        settings.idleSecondsOnBattery = row.onBatteryS;
        state->setSettings(settings);
        if (row.onBattery)
            engine->reply("status", statusOnBattery(*row.onBattery));
        else
            engine.reset();
        loadBothModels();
        state->setStrellState(row.during);
        clock.advance(row.idle);
        log.messages.clear();

        refreshStatusAndWait();
        EXPECT_EQ(state->status().has_value(), row.onBattery.has_value());
        EXPECT_EQ(state->granite().isLoaded(), !row.releasedAfterS);
        EXPECT_EQ(state->appModelResident(), !row.releasedAfterS);
        std::vector<std::string> lines;
        if (row.releasedAfterS)
            lines.push_back("speech model unloaded after " + std::to_string(*row.releasedAfterS) + " s idle");
        EXPECT_EQ(appLines(), lines);
        EXPECT_TRUE(state->lumo().isLoaded()); // the engine's model is resident, or unknown
    }
}

// The preview model has no limit of its own: it goes when the engine's status says the
// engine's model is at rest, once, and stays while there is no status or a dictation is busy.
TEST_F(ModelResidencyTest, ThePreviewModelFollowsTheEnginesModel)
{
    struct Row {
        const char *name;
        std::optional<std::string> status; // none: the engine does not answer
        StrellState during;
        bool unloaded;
    };
    const Row rows[] = {
        {"the engine's model at rest", kModelAtRest, StrellState::idle(), true},
        {"the engine's model resident", kModelResident, StrellState::idle(), false},
        {"no status", std::nullopt, StrellState::idle(), false},
        {"at rest while listening", kModelAtRest, StrellState::listening(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        build();
        if (row.status)
            engine->reply("status", *row.status);
        else
            engine.reset();
        loadBothModels();
        state->setStrellState(row.during);
        log.messages.clear();

        refreshStatusAndWait();
        refreshStatusAndWait();
        EXPECT_EQ(state->lumo().isLoaded(), !row.unloaded);
        std::vector<std::string> lines;
        if (row.unloaded)
            lines.push_back("preview model unloaded with the engine's");
        EXPECT_EQ(appLines(), lines); // once
        EXPECT_TRUE(state->granite().isLoaded());
    }
}

// The return to automatic precision: a selection pinned to anything but "auto" is set back,
// anything else ends it after the first request.
TEST_F(ModelResidencyTest, APinnedPrecisionReturnsToAutomatic)
{
    struct Row {
        const char *name;
        std::optional<std::string> reply; // none: the engine does not answer
        std::vector<QJsonObject> params;  // of the "precision" requests, in order
        std::vector<std::string> lines;
    };
    const Row rows[] = {
        {"auto", R"({"ok":true,"selection":"auto"})", {QJsonObject()}, {}},
        {"pinned",
         R"({"ok":true,"selection":"int8/g32"})",
         {QJsonObject(), QJsonObject{{"selection", "auto"}}},
         {"precision was pinned to int8/g32; returning to automatic"}},
        {"a number", R"({"ok":true,"selection":8})", {QJsonObject()}, {}},
        {"null", R"({"ok":true,"selection":null})", {QJsonObject()}, {}},
        {"absent", R"({"ok":true})", {QJsonObject()}, {}},
        {"an engine error", R"({"ok":false,"error":"busy","selection":"int8/g32"})", {QJsonObject()}, {}},
        {"engine not running", std::nullopt, {}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        build();
        if (row.reply)
            engine->reply("precision", *row.reply);
        else
            engine.reset();
        log.messages.clear();

        bool done = false;
        state->returnToAutomaticPrecision([&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        std::vector<QJsonObject> params;
        if (engine)
            for (const QJsonObject &request : engine->requests())
                params.push_back(request.value("params").toObject());
        EXPECT_EQ(params, row.params);
        EXPECT_EQ(appLines(), row.lines);
    }
}

// The status tick asks once per run, at the first ready status.
TEST_F(ModelResidencyTest, TheTickReturnsToAutomaticPrecisionOncePerRun)
{
    engine->reply("status", R"({"ok":true,"ready":false,"lifecycle":{"resident":true}})");
    engine->reply("precision", R"({"ok":true,"selection":"fp16"})");
    // A tick is counted once its status refresh has been answered, and it checks the precision
    // at once after that (no history watcher), so the next tick is not skipped as in flight.
    StatusTicker &ticker = state->statusTicker();
    ticker.tick();
    ASSERT_TRUE(waitUntil([&] { return ticker.pollTick() == 1; }));
    EXPECT_EQ(engine->count("precision"), 0); // not ready yet

    engine->reply("status", kModelResident);
    for (int tick = 2; tick <= 3; ++tick) {
        ticker.tick();
        ASSERT_TRUE(waitUntil([&] { return ticker.pollTick() == tick; }));
        ASSERT_TRUE(waitUntil([&] { return engine->count("precision") == 2; }));
    }
    EXPECT_EQ(engine->count("report_client_state"), 3);
    settleRequests();
    EXPECT_EQ(engine->count("precision"), 2);
    EXPECT_EQ(appLines(), std::vector<std::string>{"precision was pinned to fp16; returning to automatic"});
}
