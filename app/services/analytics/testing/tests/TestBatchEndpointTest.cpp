#include "services/analytics/testing/TestBatchEndpoint.h"
#include "services/net/Https.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace ravlo::testing {
namespace {

using net::HttpsReply;

// An event object as the analytics client writes it.
QJsonObject event(const QString &name, const QJsonObject &properties)
{
    QJsonObject all = properties;
    all.insert(QStringLiteral("$lib"), QStringLiteral("ravlo-linux"));
    return {{"event", name},
            {"distinct_id", "6F1C1E4A-8D0B-4C53-9E1A-2B7D5C3F9A10"},
            {"timestamp", "2026-12-14T15:10:26Z"},
            {"properties", all}};
}

// The violations one per line, for a readable failure.
std::string lines(const QStringList &violations)
{
    return violations.join(u'\n').toStdString();
}

QJsonObject batchOf(const QJsonArray &events)
{
    return {{"api_key", "phc_test_project_key"}, {"batch", events}};
}

class TestBatchEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("RAVLO_TEST_CA_FILE", endpoint.caFile().toLocal8Bit()); }
    void TearDown() override { qunsetenv("RAVLO_TEST_CA_FILE"); }

    // A batch request as the analytics client sends it.
    HttpsReply post(const QJsonObject &body) const
    {
        net::HttpsRequest request;
        request.method = "POST";
        request.url = QUrl(endpoint.batchUrl());
        request.headers = {{"Content-Type", "application/json"}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        return net::send(request);
    }

    static QJsonObject launched()
    {
        return batchOf({event("app_launched", {{"microphone", true}, {"accessibility", false}, {"trigger", "fn_hold"}}),
                        event("daemon_restarted", {{"count", 2}, {"duration_ms", 2000}})});
    }

    TestBatchEndpoint endpoint;
};

// A batch that keeps every rule is answered 200 and recorded as sent, with no violation; the
// alias event's own members are the client's, not properties.
TEST_F(TestBatchEndpointTest, RecordsABatchThatKeepsTheRules)
{
    EXPECT_TRUE(endpoint.address().startsWith(QLatin1String("https://127.0.0.1:")));
    EXPECT_EQ(endpoint.batchUrl(), endpoint.address() + QStringLiteral("/batch"));

    const HttpsReply reply = post(launched());
    ASSERT_TRUE(reply.replied) << reply.problem.toStdString();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(reply.body).object(), QJsonObject({{"status", 1}}));

    QJsonObject alias = event("$create_alias", {});
    alias.insert("distinct_id", "user-42");
    alias.insert("alias", "6F1C1E4A-8D0B-4C53-9E1A-2B7D5C3F9A10");
    EXPECT_EQ(post(batchOf({alias})).status, 200);

    const std::vector<TestBatchEndpoint::Batch> batches = endpoint.batches();
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].json, launched());
    EXPECT_EQ(batches[0].body, QJsonDocument(launched()).toJson(QJsonDocument::Compact));
    EXPECT_EQ(batches[0].contentType, QByteArray("application/json"));
    EXPECT_EQ(batches[0].status, 200);
    EXPECT_EQ(batches[1].json.value("batch").toArray().at(0).toObject().value("alias").toString(),
              QStringLiteral("6F1C1E4A-8D0B-4C53-9E1A-2B7D5C3F9A10"));
    EXPECT_EQ(lines(endpoint.violations()), "");

    endpoint.clear();
    EXPECT_TRUE(endpoint.batches().empty());
}

// Scripted replies answer the next batches in the order scripted, then the usual 200 returns.
TEST_F(TestBatchEndpointTest, AnswersScriptedStatusesInTurn)
{
    endpoint.script({503, R"({"error":"unavailable"})"});
    endpoint.script({400, R"({"type":"validation_error"})"});

    const HttpsReply first = post(launched());
    EXPECT_EQ(first.status, 503);
    EXPECT_EQ(first.body, QByteArray(R"({"error":"unavailable"})"));
    EXPECT_EQ(post(launched()).status, 400);
    EXPECT_EQ(post(launched()).status, 200);

    const std::vector<TestBatchEndpoint::Batch> batches = endpoint.batches();
    ASSERT_EQ(batches.size(), 3u);
    EXPECT_EQ(batches[0].status, 503);
    EXPECT_EQ(batches[1].status, 400);
    EXPECT_EQ(batches[2].status, 200);
    EXPECT_EQ(batches[0].json, launched()); // a refused batch is recorded as well
    EXPECT_EQ(lines(endpoint.violations()), "");
}

// A held batch is recorded when it arrives and answered only once released, with the reply it
// took on arrival; the next batch is not held.
TEST_F(TestBatchEndpointTest, HoldsABatchUntilReleased)
{
    endpoint.hold();
    endpoint.script({503, {}});
    std::atomic<bool> answered = false;
    HttpsReply reply;
    std::thread client([&] {
        reply = post(launched());
        answered = true;
    });
    ASSERT_TRUE(endpoint.waitUntilHeld());
    EXPECT_FALSE(answered); // it cannot be answered while held
    EXPECT_EQ(endpoint.batches().size(), 1u);
    endpoint.release();
    client.join();
    EXPECT_EQ(reply.status, 503);
    EXPECT_EQ(post(launched()).status, 200);
}

// Each breach of the allow-lists or of the request's shape is one sentence naming the batch and
// the event; a request that is not a batch is answered 404 and noted too.
TEST_F(TestBatchEndpointTest, NotesEveryViolation)
{
    EXPECT_EQ(post(launched()).status, 200);
    const QJsonObject leaky = batchOf(
        {event("support_opened", {}),
         event("insertion_failed",
               {{"strategy", "paste"}, {"characters", 11}, {"text", "hello world"}, {"error_kind", "Server_Error"}})});
    EXPECT_EQ(post(leaky).status, 200); // the endpoint takes it, as the service would

    net::HttpsRequest elsewhere;
    elsewhere.url = QUrl(endpoint.address() + QStringLiteral("/decide"));
    EXPECT_EQ(net::send(elsewhere).status, 404);

    net::HttpsRequest untyped;
    untyped.method = "POST";
    untyped.url = QUrl(endpoint.batchUrl());
    untyped.body = QJsonDocument(launched()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(net::send(untyped).status, 200);
    untyped.headers = {{"Content-Type", "text/plain"}};
    EXPECT_EQ(net::send(untyped).status, 200);

    EXPECT_EQ(
        lines(endpoint.violations()),
        lines({QStringLiteral("batch 2, event 2 (\"insertion_failed\"): the text value \"Server_Error\" of "
                              "\"error_kind\" is not allowed"),
               QStringLiteral("batch 2, event 2 (\"insertion_failed\"): the property key \"text\" is not allowed"),
               QStringLiteral("batch 2, event 2 (\"insertion_failed\"): the text value \"hello world\" of "
                              "\"text\" is not allowed"),
               QStringLiteral("a request other than a batch: GET /decide"),
               QStringLiteral("batch 3, the request has no Content-Type"),
               QStringLiteral("batch 4, the Content-Type is \"text/plain\", not \"application/json\"")}));
    EXPECT_EQ(endpoint.batches().size(), 4u);
}

} // namespace
} // namespace ravlo::testing
