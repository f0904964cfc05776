/*
 * Runs EngineRequests against a scripted engine and checks two things: what the requester is
 * answered, and which failures reach telemetry and lastIPCFailure. Each test has its own folder,
 * clock, telemetry and EngineRequests, so reports add up within a test and not across tests. Time
 * for the reporting rule moves only through clock.advance, which makes its 600 seconds testable
 * without waiting. Whether the engine runs is decided by the lifetime of a ScriptedSocketServer:
 * with none in scope a request fails as not running.
 */
#include "engine/protocol/EngineRequests.h"

#include "AwaitReply.h"
#include "QtPrinters.h"
#include "ScriptedSocketServer.h"
#include "base/tests/RecordingTelemetry.h"
#include "engine/protocol/DictionaryReply.h"
#include "engine/protocol/HistoryReply.h"

#include "clock/fake/ManualClock.h"
#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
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

// The report expected for a failed round trip. The duration is the request's time limit in
// milliseconds, not the time that passed: a limit of 8 s gives 8000 although the manual clock
// stands still.
Report requestFailed(const char *kind, double durationMs)
{
    return {"request_failed", kind, {{"duration_ms", durationMs}}};
}

// Requests to a scripted engine on this test's socket (peer-checked against the test's own
// pid), on a manual clock, reporting to recorded telemetry.
class EngineRequestsTest : public ::testing::Test {
protected:
    // Replies are delivered through the event loop on the application's thread, so the application
    // must exist before the first request.
    static void SetUpTestSuite() { testApplication(); }

    std::string socketPath() const { return folder.path().toStdString() + "/engine.sock"; }

    template <typename T> T await(QFuture<T> future) { return ravlo::testing::awaitReply(std::move(future)); }

    // A request that fails in the transport, answering its error.
    RequestError failedRequest(double timeoutS)
    {
        // Without a scripted server this ends as notRunning; with one that closes silently it ends
        // as timedOut.
        const auto reply = await(requests.rawRequest("status", {}, timeoutS));
        EXPECT_FALSE(reply.ok());
        // error() is read only from a failed reply. After an unexpected success the stand-by error
        // lets the calling test go on, with the failure already recorded.
        return reply.ok() ? RequestError::writer("unexpected success") : reply.error();
    }

    // The order of these members matters: `requests` is built from the folder's path, the clock
    // and the telemetry, so it comes last and is also destroyed first.
    QTemporaryDir folder;
    ManualClock clock;
    RecordingTelemetry telemetry;
    EngineRequests requests{DaemonClient(QString::fromStdString(socketPath()),
                                         [] { return std::optional<qint32>(static_cast<qint32>(::getpid())); }),
                            clock, telemetry};
};

} // namespace

TEST_F(EngineRequestsTest, RawRequestSendsTheEnvelopeAndAnswersTheBytesAsReceived)
{
    // The bytes after the line feed show that a raw request neither cuts nor parses the reply.
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true,\"n\":1}\nrest"}}});

    const auto reply = await(requests.rawRequest("term_candidates", {{"minimum", 1}}, 10));

    ASSERT_TRUE(reply.ok()) << reply.error().text().toStdString();
    EXPECT_EQ(reply.value(), "{\"ok\":true,\"n\":1}\nrest");
    const std::vector<std::string> received = engine.finish();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].ends_with("\n"));
    // The one line feed is the one at the end; a second inside the envelope would end the request
    // early on the wire.
    EXPECT_EQ(std::count(received[0].begin(), received[0].end(), '\n'), 1);
    const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(received[0])).object();
    EXPECT_EQ(envelope.value("op").toString(), "term_candidates");
    // The id is random, so only its length can be checked.
    EXPECT_EQ(envelope.value("id").toString().size(), 8);
    EXPECT_EQ(envelope.value("params").toObject(), (QJsonObject{{"minimum", 1}}));
}

TEST_F(EngineRequestsTest, NotRunningIsReportedOncePer600SecondsWithTheLimitOfTheReportedRequest)
{
    const Clock::Instant start = clock.now();
    EXPECT_EQ(failedRequest(8), RequestError::client(ClientError::notRunning()));
    // Nine more failures at the same instant. The single report keeps the 8 s limit of the first;
    // the limit of 120 s leaves no trace.
    for (int i = 1; i < 10; ++i)
        failedRequest(120);
    EXPECT_EQ(telemetry.reports, std::vector<Report>{requestFailed("not_running", 8000)});
    EXPECT_EQ(requests.lastIPCFailure(), (EngineRequests::IPCFailure{"not_running", start}));

    // One second short of the 600, so this failure is still held back.
    clock.advance(599s);
    failedRequest(120);
    EXPECT_EQ(telemetry.reports.size(), 1u);
    EXPECT_EQ(requests.lastIPCFailure(), (EngineRequests::IPCFailure{"not_running", start})) << "the report time stays";

    // 599 s and 1 s make exactly 600, which is already enough for a new report. It carries the
    // limit of the request that caused it: 15 s gives 15000.
    clock.advance(1s);
    failedRequest(15);
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("not_running", 8000), requestFailed("not_running", 15000)}));
    EXPECT_EQ(requests.lastIPCFailure(), (EngineRequests::IPCFailure{"not_running", start + 600s}));
}

TEST_F(EngineRequestsTest, AnyFinishedRoundTripLetsTheNextFailureReportAtOnce)
{
    // The clock does not move in this test, so the second report can only come from the cleared
    // record, not from elapsed time.
    failedRequest(120);
    {
        // "ok": false still ends the round trip, so it clears the record.
        ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":false,\"error\":\"busy\"}\n"}}});
        const auto reply = await(requests.request("warm_up", {}));
        ASSERT_FALSE(reply.ok());
        EXPECT_EQ(reply.error(), RequestError::client(ClientError::engine("busy")));
        // The record is gone as soon as the reply has been handled, before another failure occurs.
        EXPECT_EQ(requests.lastIPCFailure(), std::nullopt);
    }
    failedRequest(120);
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("not_running", 120000), requestFailed("not_running", 120000)}));
}

TEST_F(EngineRequestsTest, EachKindIsReportedAndTheLastReportedOneIsRemembered)
{
    {
        ScriptedSocketServer engine(socketPath(), {PeerScript{}}); // closes without a byte
        // 1.0625 s is 1062.5 ms, reported as 1063: the duration is rounded to whole milliseconds,
        // with the half going up. The value is exact in binary, so the half is real.
        EXPECT_EQ(failedRequest(1.0625), RequestError::client(ClientError::timedOut()));
    }
    // Another kind than the remembered one is reported at once, though no time has passed.
    failedRequest(8);
    {
        ScriptedSocketServer engine(socketPath(), {PeerScript{}});
        // Only the last reported kind is remembered: not_running has replaced the first timeout,
        // so this second timeout counts as a change and is reported again.
        failedRequest(60);
    }
    EXPECT_EQ(telemetry.reports,
              (std::vector<Report>{requestFailed("timeout", 1063), requestFailed("not_running", 8000),
                                   requestFailed("timeout", 60000)}));
    EXPECT_EQ(requests.lastIPCFailure(), (EngineRequests::IPCFailure{"timeout", clock.now()}));
}

TEST_F(EngineRequestsTest, FailuresThatEndTogetherAreJudgedOneAfterTheOther)
{
    // Both requests are started before either is awaited. Whichever ends first makes the report
    // and the other must find it recorded, so the test checks the count and not the duration.
    auto first = requests.rawRequest("status", {}, 8);
    auto second = requests.rawRequest("history", {}, 15);
    EXPECT_FALSE(await(first).ok());
    EXPECT_FALSE(await(second).ok());
    EXPECT_EQ(telemetry.reports.size(), 1u);
}

TEST_F(EngineRequestsTest, AWriterErrorSendsNothingAndReportsNothing)
{
    failedRequest(120);
    const auto remembered = requests.lastIPCFailure();
    // Past the 600 s, so a writer error treated as a transport failure would show up as a second
    // report, and one treated as a finished round trip would clear the record. Neither may happen.
    clock.advance(700s);
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true}\n"}}});

    const auto reply = await(requests.request(
        "report_capture", {{"peak_db", -std::numeric_limits<double>::infinity()}, {"outcome", "empty"}}));

    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().kind(), RequestError::Kind::writer);
    EXPECT_EQ(reply.error().text(), R"(the parameter "peak_db" is not a finite number)");
    EXPECT_EQ(reply.error().userText(),
              R"(The request to the engine could not be written: the parameter "peak_db" is not a finite number.)");
    EXPECT_EQ(EngineRequests::ipcKind(reply.error()), "server_error");
    // No entry at all means that the client did not even connect.
    EXPECT_TRUE(engine.finish().empty()) << "nothing may be sent";
    EXPECT_EQ(telemetry.reports.size(), 1u);
    EXPECT_EQ(requests.lastIPCFailure(), remembered);
}

TEST_F(EngineRequestsTest, CheckReadsTheReplyEnvelope)
{
    struct Case {
        const char *name;
        QByteArray reply;
        std::optional<RequestError> error;
    };
    const auto engine = [](const char *text) { return RequestError::client(ClientError::engine(text)); };
    // A missing, null or empty error text gets the same fallback wording. A wrongly typed "error"
    // fails the decoding even when "ok" is true.
    const std::vector<Case> cases = {
        {"ok", "{\"ok\":true,\"anything\":[1]}\n", std::nullopt},
        {"not ok, no error", "{\"ok\":false}\n", engine("unknown engine error")},
        {"not ok, error null", "{\"ok\":false,\"error\":null}\n", engine("unknown engine error")},
        {"not ok, error empty", "{\"ok\":false,\"error\":\"\"}\n", engine("unknown engine error")},
        {"not ok, error text", "{\"ok\":false,\"error\":\"model is loading\"}\n", engine("model is loading")},
        {"ok missing", "{\"error\":\"x\"}\n", RequestError::decoding(R"(the required key "ok" is missing)")},
        {"ok a string", "{\"ok\":\"true\"}\n",
         RequestError::decoding(R"(the key "ok" must be a Boolean, found a string)")},
        {"error not a string", "{\"ok\":true,\"error\":3}\n",
         RequestError::decoding(R"(the key "error" must be a string, found the number 3)")},
        {"not an object", "[true]\n", RequestError::decoding("the reply is not a JSON object")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // check works on the bytes alone, so these rows need no scripted engine.
        EXPECT_EQ(EngineRequests::check(c.reply), c.error);
    }
    // An engine error without words is still said in words.
    EXPECT_EQ(EngineRequests::check("{\"ok\":false,\"error\":\"\"}")->userText(), "unknown engine error");
    EXPECT_EQ(EngineRequests::check("{}")->userText(),
              R"(The engine's reply could not be read: the required key "ok" is missing.)");
}

TEST_F(EngineRequestsTest, RequestAnswersTheWholeReplyAsValuesAndNeverReportsReplyFailures)
{
    // One script for each connection, used in order, so the four requests below must keep this
    // sequence.
    ScriptedSocketServer engine(socketPath(), {PeerScript{{"{\"ok\":true}\n"}},
                                               PeerScript{{"{\"ok\":true,\"selection\":\"auto\",\"trim\":2}\n"}},
                                               PeerScript{{"{\"ok\":\"yes\"}\n"}}, PeerScript{{"{\"ok\":false}\n"}}});

    const auto bare = await(requests.request("release_model", {}));
    ASSERT_TRUE(bare.ok());
    // The envelope's own "ok" stays among the values.
    EXPECT_EQ(bare.value(), (JSONValue::Object{{"ok", true}}));

    const auto members = await(requests.request("precision", {{"selection", "auto"}}));
    ASSERT_TRUE(members.ok());
    // The reply's integer 2 arrives as the double 2.0.
    EXPECT_EQ(members.value(), (JSONValue::Object{{"ok", true}, {"selection", "auto"}, {"trim", 2.0}}));

    const auto undecodable = await(requests.request("storage", {}));
    ASSERT_FALSE(undecodable.ok());
    EXPECT_EQ(undecodable.error(), RequestError::decoding(R"(the key "ok" must be a Boolean, found a string)"));

    const auto refused = await(requests.request("speaker_reset", {}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().userText(), "unknown engine error");

    // Two of the four requests failed, but their round trips finished, so neither counts as a
    // failure of the connection.
    EXPECT_TRUE(telemetry.reports.empty());
    EXPECT_EQ(requests.lastIPCFailure(), std::nullopt);
}

TEST_F(EngineRequestsTest, TypedRequestDecodesTheWholeReplyAsTheRecord)
{
    ScriptedSocketServer engine(
        socketPath(),
        {PeerScript{
             {R"({"ok":true,"entries":[{"id":"a","created_at":5,"text":"hi","duration_s":1,"latency_s":0.5,"edited":false}]})"
              "\n"}},
         PeerScript{{R"({"ok":true,"terms":[]})"
                     "\n"}}});

    const auto history = await(requests.request<HistoryReply>("history", {}, 15));
    ASSERT_TRUE(history.ok()) << history.error().text().toStdString();
    // The nullopt stands for an optional member that this row of the reply does not have.
    EXPECT_EQ(history.value().entries, (std::vector<HistoryReply::Row>{{"a", 5, "hi", 1, 0.5, std::nullopt, false}}));

    // The envelope is in order here; it is the record that cannot be read, and the reply then
    // fails as a whole instead of coming back half filled.
    const auto dictionary = await(requests.request<DictionaryReply>("dictionary", {}, 10));
    ASSERT_FALSE(dictionary.ok());
    EXPECT_EQ(dictionary.error(), RequestError::decoding(R"(the required key "active" is missing)"));
    EXPECT_TRUE(telemetry.reports.empty());
}

TEST(EngineRequestsIpcKind, NamesTheTransportFailuresAndCallsEverythingElseAServerError)
{
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::client(ClientError::notRunning())), "not_running");
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::client(ClientError::timedOut())), "timeout");
    // From here on the catch-all name is expected, even for a writer error, which never reached
    // the engine.
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::client(ClientError::engine("x"))), "server_error");
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::client(ClientError::malformed())), "server_error");
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::decoding("x")), "server_error");
    EXPECT_EQ(EngineRequests::ipcKind(RequestError::writer("x")), "server_error");
}
