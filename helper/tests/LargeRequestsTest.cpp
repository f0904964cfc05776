// Requests near the size limit, several at once, against the built engine over a real socket:
// the engine's memory stays bounded and it keeps answering.

#include "HelperProcess.h"
#include "SocketClient.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>
#include <vector>

namespace ravlo::helper {
namespace {

using testing::HelperProcess;
using testing::SocketClient;
using testing::TempFolder;

constexpr std::size_t kLimitBytes = 32u << 20;

// A sanitizer's shadow memory (in the engine, built alike) says nothing about the engine's own
// peak.
#if defined(RAVLO_ADDRESS_SANITIZER) || defined(RAVLO_THREAD_SANITIZER)
constexpr bool kPeakIsTheEngines = false;
#else
constexpr bool kPeakIsTheEngines = true;
#endif

// A "transcribe" whose audio is a JSON array of about 16.7 million zeros, as long as the size
// limit allows (line feed excluded).
std::string requestOfManyNumbers()
{
    const std::string head =
        R"({"op":"transcribe","id":"1","params":{"sample_rate":16000,"retain":false,"speech_seconds":0,"audio":[)";
    const std::string tail = "0]}}";
    std::string request;
    request.reserve(kLimitBytes + 1);
    request += head;
    while (request.size() + 2 + tail.size() <= kLimitBytes)
        request += "0,";
    request += tail;
    request += '\n';
    return request;
}

TEST(LargeRequestsTest, FourRequestsOfManyNumbersAtOnceKeepThePeakMemoryUnder400MB)
{
    TempFolder folder;
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    ASSERT_EQ(helper.request("warm_up")["ok"], true); // the model in memory counts in the peak
    const std::string request = requestOfManyNumbers();
    ASSERT_LE(request.size() - 1, kLimitBytes);

    std::vector<std::string> replies(4);
    std::vector<std::thread> clients;
    for (std::string &reply : replies) {
        clients.emplace_back([&helper, &request, &reply] {
            const int fd = SocketClient::connect(helper.socketPath());
            SocketClient::sendAll(fd, request);
            try {
                reply = SocketClient::readReply(fd, 600);
            } catch (const std::exception &error) {
                reply = error.what();
            }
            ::close(fd);
        });
    }
    for (auto &client : clients)
        client.join();

    for (const std::string &reply : replies)
        EXPECT_EQ(reply, "{\"error\":\"the request holds more than 100000 JSON values\",\"ok\":false}\n");
    const std::size_t peak = helper.peakResidentBytes();
    RecordProperty("peak_resident_mb", std::to_string(peak / 1000000));
    if (kPeakIsTheEngines) {
        EXPECT_LT(peak, 400u * 1000 * 1000) << "peak resident memory " << peak / 1000000 << " MB";
    }
    EXPECT_EQ(helper.request("status")["ok"], true);
}

} // namespace
} // namespace ravlo::helper
