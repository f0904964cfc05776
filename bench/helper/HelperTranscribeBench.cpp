// "transcribe" of 5 s of speech (flite, made at run time), end to end over the socket of the
// built engine: base64 and the request, decoding, recognition, the text rules, the reply.
// Prints one line: the median of five runs, its share of the audio length, and its ratio to
// the target of 1.5 s; then the median of the real-time factor the engine reports ("rtf":
// recognition time over audio length) and its ratio to the target of 1.0 (as fast as speech).

#include "AudioDecoder.h"
#include "HelperProcess.h"
#include "Speech.h"
#include "TempFolder.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main()
{
    using namespace ravlo::helper;
    constexpr double kTargetSeconds = 1.5;
    constexpr double kTargetRealTimeFactor = 1.0;
    constexpr std::size_t kSamples = 5 * AudioDecoder::kSampleRate;
    testing::TempFolder folder;
    std::vector<float> samples = testing::Speech::say(
        "the meeting has been moved to three o'clock on friday so please tell everyone on the team", "slt",
        folder.path());
    samples.resize(kSamples, 0.0F);
    const nlohmann::json params{{"audio", AudioDecoder::encode(samples)},
                                {"sample_rate", AudioDecoder::kSampleRate},
                                {"retain", false},
                                {"speech_seconds", 5.0}};

    testing::HelperProcess helper(RAVLO_HELPER_EXE, folder.path() / "data");
    helper.start();
    helper.request("warm_up");
    helper.request("transcribe", params);
    std::vector<double> seconds;
    std::vector<double> realTimeFactors;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        const nlohmann::json reply = helper.request("transcribe", params);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (reply.value("ok", false) != true) {
            std::fprintf(stderr, "transcribe failed: %s\n", reply.dump().c_str());
            return 1;
        }
        realTimeFactors.push_back(reply.value("rtf", 0.0));
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(realTimeFactors.begin(), realTimeFactors.end());
    const double median = seconds[seconds.size() / 2];
    const double realTimeFactor = realTimeFactors[realTimeFactors.size() / 2];
    std::printf("helper transcribe, 5.0 s of speech over the socket: %.3f s (%.3f of the audio length), "
                "target %.1f s: ratio %.2f; engine real-time factor %.3f, target %.1f: ratio %.2f\n",
                median, median / 5.0, kTargetSeconds, median / kTargetSeconds, realTimeFactor, kTargetRealTimeFactor,
                realTimeFactor / kTargetRealTimeFactor);
    return 0;
}
