// The built engine with many idle clients and clients that do not take their replies: it still
// answers "status" and recognises speech, over a real socket.

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "SocketClient.h"
#include "Speech.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace ravlo::helper {
namespace {

using testing::HelperProcess;
using testing::SocketClient;
using testing::Speech;
using testing::TempFolder;

// Kept dictations of 10 kB each, so that "history" answers about a megabyte: more than the
// socket buffers hold, so a client that does not read leaves the rest of its reply unwritten.
void fillTheStore(const HelperProcess &helper)
{
    std::string text;
    while (text.size() < 10000)
        text += "the meeting has been moved to friday ";
    for (int i = 0; i < 100; ++i) {
        const nlohmann::json kept = helper.request("transcribe", {{"audio", ""},
                                                                  {"sample_rate", 16000},
                                                                  {"retain", true},
                                                                  {"speech_seconds", 1.0},
                                                                  {"text", text},
                                                                  {"asr_latency_s", 0.1}});
        ASSERT_EQ(kept["ok"], true) << kept.dump().substr(0, 200);
    }
}

TEST(BusyClientsTest, AnswersStatusAndTranscribesWithAHundredIdleClientsAndFourSlowReaders)
{
    TempFolder folder;
    HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    fillTheStore(helper);

    std::vector<int> connections;
    for (int i = 0; i < 100; ++i)
        connections.push_back(SocketClient::connect(helper.socketPath())); // they never send
    for (int i = 0; i < 4; ++i) {
        connections.push_back(SocketClient::connect(helper.socketPath()));
        ASSERT_TRUE(SocketClient::sendAll(connections.back(), "{\"op\":\"history\"}\n")); // never read
    }

    // The bound only guards against a hang: an engine whose workers wait on these clients
    // answers after 10 s for each four of them (minutes), or closes the request unanswered.
    const std::string status = SocketClient::roundTrip(helper.socketPath(), "{\"op\":\"status\"}\n", 60);
    const nlohmann::json parsed = nlohmann::json::parse(status, nullptr, false);
    EXPECT_TRUE(parsed.is_object() && parsed["ok"] == true) << "the reply to status: " << status.substr(0, 200);

    const auto samples =
        Speech::say("my number is nine one seven five five five one two three four", "slt", folder.path());
    const nlohmann::json reply = SocketClient::request(
        helper.socketPath(), "transcribe",
        {{"audio", AudioDecoder::encode(samples)}, {"sample_rate", 16000}, {"retain", false}, {"speech_seconds", 3.0}});
    EXPECT_EQ(reply["text"], "My number is (917) 555-1234.") << reply.dump();
    for (const int fd : connections)
        ::close(fd);
}

} // namespace
} // namespace ravlo::helper
