// The limit on a reply's size, against a server of bodies of every length and framing: a body
// up to the limit arrives whole, a longer one, or one that never ends, is stopped at the limit
// and is a failure in transport with its reason, in the log too.

#include "BodyServer.h"
#include "services/net/Https.h"

#include "base/tests/LogCapture.h"

#include <gtest/gtest.h>

namespace ravlo::net {
namespace {

using testing::BodyServer;
using Framing = BodyServer::Framing;

constexpr qsizetype kLimit = 40000; // more than one of curl's pieces (16 KiB), not a round number

class ReplyLimitTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("RAVLO_TEST_CA_FILE", server.caFile().toLocal8Bit()); }
    void TearDown() override { qunsetenv("RAVLO_TEST_CA_FILE"); }

    static HttpsReply fetch(const QUrl &url)
    {
        HttpsRequest request;
        request.url = url;
        request.headers = {{"Connection", "close"}}; // a body until the close ends with the body
        request.largestReplyBytes = kLimit;
        return send(request);
    }

    QString tooLong() const
    {
        const QUrl any = server.endlessAddress(Framing::chunked);
        return QStringLiteral("The HTTPS reply from https://127.0.0.1:%1 was stopped: its body is longer than the "
                              "40000 bytes this request accepts.")
            .arg(any.port());
    }

    BodyServer server;
};

TEST_F(ReplyLimitTest, TakesABodyUpToTheLimitAndStopsALongerOneHoweverItIsFramed)
{
    struct Framed {
        const char *name;
        Framing framing;
    };
    const Framed framings[] = {
        {"with a Content-Length", Framing::contentLength},
        {"chunked", Framing::chunked},
        {"until the connection closes", Framing::untilClose},
    };
    constexpr qint64 kEndless = -1;
    struct Length {
        const char *name;
        qint64 bytes;
        bool taken;
    };
    const Length lengths[] = {
        {"just under the limit", kLimit - 1, true},
        {"at the limit", kLimit, true},
        {"one byte over the limit", kLimit + 1, false},
        {"far over the limit", 40 * kLimit, false},
        {"endless", kEndless, false},
    };
    for (const Framed &framed : framings) {
        for (const Length &length : lengths) {
            SCOPED_TRACE(std::string(length.name) + ", " + framed.name);
            ravlo::testing::LogCapture log;
            const HttpsReply reply = fetch(length.bytes == kEndless ? server.endlessAddress(framed.framing)
                                                                    : server.addressOf(length.bytes, framed.framing));
            if (length.taken) {
                ASSERT_TRUE(reply.replied) << reply.problem.toStdString();
                EXPECT_EQ(reply.status, 200);
                EXPECT_EQ(reply.body, BodyServer::bodyOf(length.bytes));
                EXPECT_TRUE(log.appWarnings().empty());
                continue;
            }
            EXPECT_FALSE(reply.replied);
            EXPECT_EQ(reply.status, 0);
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_EQ(reply.problem.toStdString(), tooLong().toStdString());
            EXPECT_EQ(log.appWarnings(), std::vector<std::string>{tooLong().toStdString()});
        }
    }
    // An endless body was cut off by the client, not read to the server's own end.
    EXPECT_LT(server.bytesSent(), BodyServer::kMostBytes);
}

} // namespace
} // namespace ravlo::net
