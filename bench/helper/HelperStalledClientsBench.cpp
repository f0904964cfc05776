// "transcribe" of 20 s of speech over the socket of the built engine, alone and while four
// clients each hold a large request half sent (2 MiB of it, then nothing more), as a stuck or
// hostile program of the user would. Each run measures one transcription alone, then connects
// the four afresh, lets them send (for at most 5 s: an engine that stops reading them must not
// stop the bench), measures one transcription beside them and closes them. Prints one line:
// the medians alone and beside the stalled clients, their ratio, and its ratio to the target
// of 1.5. Argument, optional: the number of runs (3).
//
//   build/bench/helper/helper_stalled_clients_bench [runs]

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "SocketClient.h"
#include "Speech.h"
#include "TempFolder.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ravlo::helper;

constexpr double kTargetRatio = 1.5;
constexpr double kSpeechSeconds = 20;
constexpr int kStalledClients = 4;

const std::vector<std::string> kSentences = {
    "we should leave early to avoid the traffic",      "the package arrived at the office this afternoon",
    "please turn off the lights when you go to bed",   "my brother is learning to play the guitar",
    "the restaurant on the corner serves good coffee", "they are planning a trip to the mountains",
    "i need to finish this chapter before dinner",     "the teacher gave the class an extra week",
};

// Sentences joined by half a second of silence until the recording lasts 20 s.
std::vector<float> twentySeconds(const std::filesystem::path &work)
{
    std::vector<float> samples;
    for (std::size_t i = 0; samples.size() < kSpeechSeconds * AudioDecoder::kSampleRate; ++i) {
        if (!samples.empty())
            samples.insert(samples.end(), AudioDecoder::kSampleRate / 2, 0.0F);
        const std::vector<float> said = testing::Speech::say(kSentences[i % kSentences.size()], "slt", work);
        samples.insert(samples.end(), said.begin(), said.end());
    }
    samples.resize(static_cast<std::size_t>(kSpeechSeconds * AudioDecoder::kSampleRate));
    return samples;
}

double secondsOf(const testing::HelperProcess &helper, const std::string &request)
{
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = testing::SocketClient::roundTrip(helper.socketPath(), request, 600);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (nlohmann::json::parse(reply, nullptr, false).value("ok", false) != true) {
        std::fprintf(stderr, "transcribe failed: %s\n", reply.substr(0, 200).c_str());
        std::exit(1);
    }
    return seconds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    testing::TempFolder folder;
    testing::HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    helper.request("warm_up");
    const nlohmann::json envelope{{"op", "transcribe"},
                                  {"id", "1"},
                                  {"params",
                                   {{"audio", AudioDecoder::encode(twentySeconds(folder.path()))},
                                    {"sample_rate", AudioDecoder::kSampleRate},
                                    {"retain", false},
                                    {"speech_seconds", kSpeechSeconds}}}};
    const std::string request = envelope.dump() + "\n";
    const std::string half(2u << 20, 'a');
    const std::string stalledHead = "{\"op\":\"transcribe\",\"id\":\"2\",\"params\":{\"audio\":\"";

    std::vector<double> alone;
    std::vector<double> beside;
    for (int run = 0; run < runs; ++run) {
        alone.push_back(secondsOf(helper, request));
        std::vector<int> stalled;
        std::vector<std::thread> senders;
        std::vector<std::future<void>> sent;
        for (int i = 0; i < kStalledClients; ++i) {
            stalled.push_back(testing::SocketClient::connect(helper.socketPath()));
            std::promise<void> done;
            sent.push_back(done.get_future());
            senders.emplace_back([fd = stalled.back(), &stalledHead, &half, done = std::move(done)]() mutable {
                testing::SocketClient::sendAll(fd, stalledHead + half);
                done.set_value();
            });
        }
        for (std::future<void> &each : sent)
            each.wait_for(std::chrono::seconds(5));
        beside.push_back(secondsOf(helper, request));
        for (const int fd : stalled)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread &sender : senders)
            sender.join();
        for (const int fd : stalled)
            ::close(fd);
    }
    const double ratio = median(beside) / median(alone);
    std::printf("helper transcribe of %.0f s of speech beside %d stalled large requests: %.2f s (alone %.2f s, median "
                "of %d), ratio %.2f, target %.1f: ratio %.3f\n",
                kSpeechSeconds, kStalledClients, median(beside), median(alone), runs, ratio, kTargetRatio,
                ratio / kTargetRatio);
    return 0;
}
