// The HTTPS helper as the executables of a shipped bundle link it: the certificate authorities
// a test names in RAVLO_TEST_CA_FILE change nothing, and a server they vouch for is refused as
// any server the system's authorities do not know. (The test executables read the variable:
// HttpsTest.)

#include "services/net/Https.h"
#include "services/net/TestAuthorities.h"
#include "services/testing/TestTlsServer.h"

#include <gtest/gtest.h>

#include <atomic>

namespace ravlo::net {
namespace {

TEST(ShippedAuthoritiesTest, TheTestsAuthoritiesAreIgnored)
{
    std::atomic<int> answered = 0;
    testing::TestTlsServer server("the local service", [&](const httplib::Request &, httplib::Response &response) {
        ++answered;
        response.set_content("hello", "text/plain");
    });
    qputenv("RAVLO_TEST_CA_FILE", server.caFile().toLocal8Bit());
    const struct Unset {
        ~Unset() { qunsetenv("RAVLO_TEST_CA_FILE"); }
    } unset;

    EXPECT_EQ(testAuthorityFile().toStdString(), "");
    HttpsRequest request;
    request.url = QUrl(server.address() + QStringLiteral("/hello"));
    const HttpsReply reply = send(request);
    EXPECT_FALSE(reply.replied);
    EXPECT_TRUE(reply.problem.contains(QLatin1String("certificate"))) << reply.problem.toStdString();
    EXPECT_EQ(answered, 0);
}

} // namespace
} // namespace ravlo::net
