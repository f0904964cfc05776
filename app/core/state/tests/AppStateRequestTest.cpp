#include "core/state/AppState.h"

#include "core/base/Telemetry.h"
#include "core/base/tests/LogCapture.h"
#include "core/base/tests/RecordingTelemetry.h"

#include "clock/fake/ManualClock.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/HistoryReply.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/protocol/tests/ScriptedSocketServer.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>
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
        // The state object makes its own components: keep them on fakes and in folders of
        // this test, never in the user's own preferences and data folder.
        static QTemporaryDir home;
        qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
        qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
        qputenv("XDG_CACHE_HOME", home.filePath("cache").toUtf8());
        for (const char *backend :
             {"RAVLO_KEYS_BACKEND", "RAVLO_AUDIO_BACKEND", "RAVLO_SOUND_BACKEND", "RAVLO_ACTIVITY_BACKEND"})
            qputenv(backend, "fake");
        testApplication();
    }

    std::string socketPath() const { return folder.path().toStdString() + "/engine.sock"; }

    // The result of `future` once it reaches this test's thread, the GUI thread.
    template <typename T> T await(QFuture<T> future)
    {
        std::optional<T> result;
        bool onGuiThread = false;
        QEventLoop loop;
        future.then(&loop, [&](T value) {
            onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
            result = std::move(value);
            loop.quit();
        });
        if (!result) {
            QTimer::singleShot(10s, &loop, &QEventLoop::quit); // only when something is broken
            loop.exec();
        }
        EXPECT_TRUE(onGuiThread);
        if (!result) {
            ADD_FAILURE() << "the request never finished";
            return T();
        }
        return *std::move(result);
    }

    // A request that fails in the transport, answering its error.
    RequestError failedRequest(double timeoutS)
    {
        const auto reply = await(state.rawRequest("status", {}, timeoutS));
        EXPECT_FALSE(reply.ok());
        return reply.ok() ? RequestError::writer("unexpected success") : reply.error();
    }

    QTemporaryDir folder;
    ManualClock clock;
    RecordingTelemetry telemetry;
    AppState state{DaemonClient(QString::fromStdString(socketPath()),
                                [] { return std::optional<qint32>(static_cast<qint32>(::getpid())); }),
                   clock, telemetry};
};

} // namespace

TEST_F(AppStateRequest, RawRequestSendsTheEnvelopeAndAnswersTheBytesAsReceived)
{
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true,\"n\":1}\nrest"}}});

    const auto reply = await(state.rawRequest("term_candidates", {{"minimum", 1}}, 10));

    ASSERT_TRUE(reply.ok()) << reply.error().text().toStdString();
    EXPECT_EQ(reply.value(), "{\"ok\":true,\"n\":1}\nrest");
    const std::vector<std::string> received = engine.finish();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].ends_with("\n"));
    EXPECT_EQ(std::count(received[0].begin(), received[0].end(), '\n'), 1);
    const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(received[0])).object();
    EXPECT_EQ(envelope.value("op").toString(), "term_candidates");
    EXPECT_EQ(envelope.value("id").toString().size(), 8);
    EXPECT_EQ(envelope.value("params").toObject(), (QJsonObject{{"minimum", 1}}));
}

TEST_F(AppStateRequest, NotRunningIsReportedOncePer600SecondsWithTheLimitOfTheReportedRequest)
{
    const Clock::Instant start = clock.now();
    EXPECT_EQ(failedRequest(8), RequestError::client(ClientError::notRunning()));
    for (int i = 1; i < 10; ++i)
        failedRequest(120);
    EXPECT_EQ(telemetry.reports, std::vector<Report>{requestFailed("not_running", 8000)});
    EXPECT_EQ(state.lastIPCFailure(), (AppState::IPCFailure{"not_running", start}));

    clock.advance(599s);
    failedRequest(120);
    EXPECT_EQ(telemetry.reports.size(), 1u);
    EXPECT_EQ(state.lastIPCFailure(), (AppState::IPCFailure{"not_running", start})) << "the report time stays";

    clock.advance(1s);
    failedRequest(15);
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("not_running", 8000), requestFailed("not_running", 15000)}));
    EXPECT_EQ(state.lastIPCFailure(), (AppState::IPCFailure{"not_running", start + 600s}));
}

TEST_F(AppStateRequest, AnyFinishedRoundTripLetsTheNextFailureReportAtOnce)
{
    failedRequest(120);
    {
        // "ok": false still ends the round trip, so it clears the record.
        ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":false,\"error\":\"busy\"}\n"}}});
        const auto reply = await(state.request("warm_up", {}));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), RequestError::client(ClientError::engine("busy")));
        EXPECT_EQ(state.lastIPCFailure(), std::nullopt);
    }
    failedRequest(120);
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("not_running", 120000), requestFailed("not_running", 120000)}));
}

TEST_F(AppStateRequest, EachKindIsReportedAndTheLastReportedOneIsRemembered)
{
    {
        ScriptedSocketServer engine(socketPath(), {PeerScript{}}); // closes without a byte
        EXPECT_EQ(failedRequest(1.0625), RequestError::client(ClientError::timedOut()));
    }
    failedRequest(8);
    {
        ScriptedSocketServer engine(socketPath(), {PeerScript{}});
        failedRequest(60);
    }
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("timeout", 1063), requestFailed("not_running", 8000),
                                   requestFailed("timeout", 60000)}));
    EXPECT_EQ(state.lastIPCFailure(), (AppState::IPCFailure{"timeout", clock.now()}));
}

TEST_F(AppStateRequest, FailuresThatEndTogetherAreJudgedOneAfterTheOther)
{
    auto first = state.rawRequest("status", {}, 8);
    auto second = state.rawRequest("history", {}, 15);
    EXPECT_FALSE(await(first).ok());
    EXPECT_FALSE(await(second).ok());
    EXPECT_EQ(telemetry.reports.size(), 1u);
}

TEST_F(AppStateRequest, AWriterErrorSendsNothingAndReportsNothing)
{
    failedRequest(120);
    const auto remembered = state.lastIPCFailure();
    clock.advance(700s);
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true}\n"}}});

    const auto reply = await(
        state.request("report_capture", {{"peak_db", -std::numeric_limits<double>::infinity()}, {"outcome", "empty"}}));

    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), RequestError::Kind::writer);
    EXPECT_EQ(reply.error().text(), R"(the parameter "peak_db" is not a finite number)");
    EXPECT_EQ(reply.error().userText(),
              R"(The request to the engine could not be written: the parameter "peak_db" is not a finite number.)");
    EXPECT_EQ(AppState::ipcKind(reply.error()), "server_error");
    EXPECT_TRUE(engine.finish().empty()) << "nothing may be sent";
    EXPECT_EQ(telemetry.reports.size(), 1u);
    EXPECT_EQ(state.lastIPCFailure(), remembered);
}

TEST_F(AppStateRequest, CheckReadsTheReplyEnvelope)
{
    struct Case {
        const char *name;
        QByteArray reply;
        std::optional<RequestError> error;
    };
    const auto engine = [](const char *text) { return RequestError::client(ClientError::engine(text)); };
    const std::vector<Case> cases = {
        {"ok", "{\"ok\":true,\"anything\":[1]}\n", std::nullopt},
        {"not ok, no error", "{\"ok\":false}\n", engine("unknown engine error")},
        {"not ok, error null", "{\"ok\":false,\"error\":null}\n", engine("unknown engine error")},
        {"not ok, error text", "{\"ok\":false,\"error\":\"model is loading\"}\n", engine("model is loading")},
        {"not ok, empty error text", "{\"ok\":false,\"error\":\"\"}\n", engine("")},
        {"ok missing", "{\"error\":\"x\"}\n", RequestError::decoding(R"(the required key "ok" is missing)")},
        {"ok a string", "{\"ok\":\"true\"}\n",
         RequestError::decoding(R"(the key "ok" must be a Boolean, found a string)")},
        {"error not a string", "{\"ok\":true,\"error\":3}\n",
         RequestError::decoding(R"(the key "error" must be a string, found the number 3)")},
        {"not an object", "[true]\n", RequestError::decoding("the reply is not a JSON object")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppState::check(c.reply), c.error);
    }
    EXPECT_EQ(AppState::check("{\"ok\":false,\"error\":\"\"}")->userText(), "");
    EXPECT_EQ(AppState::check("{}")->userText(),
              R"(The engine's reply could not be read: the required key "ok" is missing.)");
}

TEST_F(AppStateRequest, RequestAnswersTheWholeReplyAsValuesAndNeverReportsReplyFailures)
{
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true}\n"}},
                                               PeerScript{{"{\"ok\":true,\"selection\":\"auto\",\"trim\":2}\n"}},
                                               PeerScript{{"{\"ok\":\"yes\"}\n"}}, PeerScript{{"{\"ok\":false}\n"}}});

    const auto bare = await(state.request("release_model", {}));
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare.value(), (JSONValue::Object{{"ok", true}}));

    const auto members = await(state.request("precision", {{"selection", "auto"}}));
    ASSERT_TRUE(members.ok());
    EXPECT_EQ(members.value(), (JSONValue::Object{{"ok", true}, {"selection", "auto"}, {"trim", 2.0}}));

    const auto undecodable = await(state.request("storage", {}));
    ASSERT_FALSE(undecodable.ok());
    EXPECT_EQ(undecodable.error(), RequestError::decoding(R"(the key "ok" must be a Boolean, found a string)"));

    const auto refused = await(state.request("speaker_reset", {}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().userText(), "unknown engine error");

    EXPECT_TRUE(telemetry.reports.empty());
    EXPECT_EQ(state.lastIPCFailure(), std::nullopt);
}

TEST_F(AppStateRequest, TypedRequestDecodesTheWholeReplyAsTheRecord)
{
    ScriptedSocketServer engine(
        socketPath(),
        {PeerScript{
             {R"({"ok":true,"entries":[{"id":"a","created_at":5,"text":"hi","duration_s":1,"latency_s":0.5,"edited":false}]})"
              "\n"}},
         PeerScript{{R"({"ok":true,"terms":[]})"
                     "\n"}}});

    const auto history = await(state.request<HistoryReply>("history", {}, 15));
    ASSERT_TRUE(history.ok()) << history.error().text().toStdString();
    EXPECT_EQ(history.value().entries, (std::vector<HistoryReply::Row>{{"a", 5, "hi", 1, 0.5, std::nullopt, false}}));

    const auto dictionary = await(state.request<DictionaryReply>("dictionary", {}, 10));
    ASSERT_FALSE(dictionary.ok());
    EXPECT_EQ(dictionary.error(), RequestError::decoding(R"(the required key "active" is missing)"));
    EXPECT_TRUE(telemetry.reports.empty());
}

TEST(AppStateIpcKind, NamesTheTransportFailuresAndCallsEverythingElseAServerError)
{
    EXPECT_EQ(AppState::ipcKind(RequestError::client(ClientError::notRunning())), "not_running");
    EXPECT_EQ(AppState::ipcKind(RequestError::client(ClientError::timedOut())), "timeout");
    EXPECT_EQ(AppState::ipcKind(RequestError::client(ClientError::engine("x"))), "server_error");
    EXPECT_EQ(AppState::ipcKind(RequestError::client(ClientError::malformed())), "server_error");
    EXPECT_EQ(AppState::ipcKind(RequestError::decoding("x")), "server_error");
    EXPECT_EQ(AppState::ipcKind(RequestError::writer("x")), "server_error");
}

TEST(LoggedTelemetry, WritesOneInfoLinePerEvent)
{
    const ravlo::testing::LogCapture log;
    Telemetry::logOnly().report("request_failed", "not_running", {{"duration_ms", 120000.0}});
    Telemetry::logOnly().capture("daemon_restarted", {{"count", 2.0}, {"duration_ms", 2000.0}});
    EXPECT_EQ(log.texts(QtInfoMsg, "telemetry"),
              (std::vector<std::string>{"report request_failed error_kind=not_running duration_ms=120000",
                                        "capture daemon_restarted count=2 duration_ms=2000"}));
}

// The supervisor's refusals, crashes and restarts reach the analytics client with their numbers.
TEST_F(AppStateRequest, SupervisorEventsGoToTelemetry)
{
    emit state.supervisor().analyticsReport("daemon_crashed", "crashed", {{"exit_status", 9}, {"count", 1}});
    emit state.supervisor().analyticsCapture("daemon_restarted", {{"count", 1}, {"duration_ms", qlonglong(1000)}});

    const std::vector<Report> reports{{"daemon_crashed", "crashed", {{"exit_status", 9.0}, {"count", 1.0}}}};
    const std::vector<Report> captures{{"daemon_restarted", "", {{"count", 1.0}, {"duration_ms", 1000.0}}}};
    EXPECT_EQ(telemetry.reports, reports);
    EXPECT_EQ(telemetry.captures, captures);
}

// The engine's client talks to the supervisor's socket and only to the engine it launched.
TEST_F(AppStateRequest, EngineClientExpectsTheEngineThisApplicationStarted)
{
    const DaemonSupervisor supervisor(folder.path());
    AppState engineState(AppState::engineClient(supervisor), clock, telemetry);
    const std::string path = supervisor.socketPath().toStdString();

    EngineIdentity::shared().setPid(std::nullopt);
    {
        ScriptedSocketServer impostor(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const auto refused = await(engineState.rawRequest("status", {}, 8));
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().is(ClientError::Case::notRunning));
        const std::vector<std::string> received = impostor.finish();
        EXPECT_TRUE(received.empty() || received[0].empty()) << "the request reached a process we did not start";
    }

    EngineIdentity::shared().setPid(::getpid()); // the test's own listener stands for our engine
    {
        ScriptedSocketServer engine(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const auto answered = await(engineState.rawRequest("status", {}, 8));
        EXPECT_TRUE(answered.ok());
    }
    EngineIdentity::shared().setPid(std::nullopt);
}
