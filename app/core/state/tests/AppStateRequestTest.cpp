/*
 * Checks how an AppState talks to the engine and how its failures are recorded. The fixture's
 * state is built on a client that expects this very process as its peer, so a scripted server
 * running inside the test can play the engine on a real socket. Each server takes a list of
 * scripts and serves one per connection, in order, so the requests have to be made in the same
 * order as the scripts. A second state, built from a supervisor, shows that the peer's process id
 * decides whether a request is sent.
 */
#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "base/Telemetry.h"
#include "base/tests/LogCapture.h"
#include "base/tests/RecordingTelemetry.h"
#include "core/state/tests/FakeBackends.h"

#include "clock/fake/ManualClock.h"
#include "engine/protocol/HistoryReply.h"
#include "engine/protocol/tests/AwaitReply.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/protocol/tests/ScriptedSocketServer.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"

#include "testing/TestApplication.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <unistd.h>

using namespace std::chrono_literals;
using namespace ravlo;
using ravlo::testing::PeerScript;
using ravlo::testing::RecordingTelemetry;
using ravlo::testing::ScriptedSocketServer;
using ClientError = DaemonClient::ClientError;

namespace {

using Report = RecordingTelemetry::Report;

Report requestFailed(const char *kind, double durationMs)
{
    return {"request_failed", kind, {{"duration_ms", durationMs}}};
}

class AppStateRequest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ravlo::testing::useFakeBackendsInTemporaryFolders();
        testApplication();
    }

    std::string socketPath() const { return folder.path().toStdString() + "/engine.sock"; }

    template <typename T> T await(QFuture<T> future) { return ravlo::testing::awaitReply(std::move(future)); }

    QTemporaryDir folder;
    ManualClock clock;
    RecordingTelemetry telemetry;
    // Declared last because its initializer calls socketPath(), which needs the folder, and refers
    // to the clock and the telemetry. Members are destroyed in reverse order, so the state also
    // goes before them.
    AppState state{DaemonClient(QString::fromStdString(socketPath()),
                                [] { return std::optional<qint32>(static_cast<qint32>(::getpid())); }),
                   clock, telemetry};
};

} // namespace

// The state's requests are those of its EngineRequests: the same transport, decoding, default
// limit and failure record.
TEST_F(AppStateRequest, RequestsGoThroughTheStatesEngineRequests)
{
    EXPECT_EQ(state.requests().client().socketPath().toStdString(), socketPath());
    {
        ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true,\"n\":1}\n"}},
                                                   PeerScript{{"{\"ok\":true,\"selection\":\"auto\"}\n"}},
                                                   PeerScript{{R"({"ok":true,"entries":[]})"
                                                               "\n"}}});
        // A raw request returns the reply's bytes untouched, down to the closing newline; the two
        // requests after it return decoded values.
        const auto raw = await(state.requests().rawRequest("status", {}, 8));
        ASSERT_TRUE(raw.ok()) << raw.error().text().toStdString();
        EXPECT_EQ(raw.value(), "{\"ok\":true,\"n\":1}\n");
        const auto values = await(state.requests().request("precision", {{"selection", "auto"}}));
        ASSERT_TRUE(values.ok());
        EXPECT_EQ(values.value(), (JSONValue::Object{{"ok", true}, {"selection", "auto"}}));
        const auto history = await(state.requests().request<HistoryReply>("history", {}, 15));
        ASSERT_TRUE(history.ok()) << history.error().text().toStdString();
        EXPECT_TRUE(history.value().entries.empty());
        EXPECT_EQ(engine.finish().size(), 3u);
    }

    // The scripted server went out of scope with the block above, so nothing listens on the socket
    // any more.
    const auto failed = await(state.requests().request("warm_up", {}));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), RequestError::client(ClientError::notRunning()));
    // No limit was passed and the clock never moves, so the 120000 ms are the default limit and
    // not a measured time.
    EXPECT_EQ(telemetry.reports, std::vector<Report>{requestFailed("not_running", 120000)});
    EXPECT_EQ(state.requests().lastIPCFailure(), (EngineRequests::IPCFailure{"not_running", clock.now()}));
    // Equal addresses show that both calls return a reference to one stored record.
    EXPECT_EQ(&state.requests().lastIPCFailure(), &state.requests().lastIPCFailure());
}

TEST(LoggedTelemetry, WritesOneInfoLinePerEvent)
{
    // Has to exist before the reports, or their lines would not be captured.
    const ravlo::testing::LogCapture log;
    Telemetry::logOnly().report("request_failed", "not_running", {{"duration_ms", 120000.0}});
    Telemetry::logOnly().capture("daemon_restarted", {{"count", 2.0}, {"duration_ms", 2000.0}});
    EXPECT_EQ(log.texts(QtInfoMsg, "telemetry"),
              (std::vector<std::string>{"report request_failed error_kind=not_running duration_ms=120000",
                                        "capture daemon_restarted count=2 duration_ms=2000"}));
}

// The engine's client talks to the supervisor's socket and only to the engine it launched.
TEST_F(AppStateRequest, EngineClientExpectsTheEngineThisApplicationStarted)
{
    const DaemonSupervisor supervisor(folder.path());
    AppState engineState(AppState::engineClient(supervisor), clock, telemetry);
    const std::string path = supervisor.socketPath().toStdString();
    // A Unix socket can't be bound in a folder that does not exist.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(supervisor.socketPath()).path()));

    EngineIdentity::shared().setPid(std::nullopt);
    {
        ScriptedSocketServer impostor(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const auto refused = await(engineState.requests().rawRequest("status", {}, 8));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().is(ClientError::Case::notRunning));
        const std::vector<std::string> received = impostor.finish();
        // A connection that carried no bytes passes as well as none at all; what must not happen
        // is that the request itself arrives.
        EXPECT_TRUE(received.empty() || received[0].empty()) << "the request reached a process we did not start";
    }

    EngineIdentity::shared().setPid(::getpid()); // the test's own listener stands for our engine
    {
        ScriptedSocketServer engine(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const auto answered = await(engineState.requests().rawRequest("status", {}, 8));
        EXPECT_TRUE(answered.ok());
    }
    // The identity is shared by the whole process, so it is cleared for the tests that follow.
    EngineIdentity::shared().setPid(std::nullopt);
}
