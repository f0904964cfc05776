// CPU time of the microphone path per minute of audio, measured two ways by the process CPU
// clock:
// - generated audio (speech-like bursts over noise) fed as fast as the machine goes through
//   what the stream thread does with each 100 ms block of a 48 kHz device (down-mix and
//   resampling to 16 kHz, cut into fragments) and what the capture then does on the GUI thread
//   (buffer, level, 10 ms detector frames, and the trimming at stop), stereo and mono;
// - a live recording of 20 s from the sound server's default source, asked for as 48 kHz
//   stereo, through the PulseAudio microphone into the capture: the above plus the event
//   thread's reads and the hand-over to the GUI thread. Skipped when no server answers.
//
// Run it on request, never as a test (the live part needs a server, e.g. scripts/lib/services.sh
// start_pulse):
//     build/bench/audio/audio_capture_cpu
// It prints one line with the worst of the three, for example
//     audio: 48 kHz capture and conversion 0.330 % of one core (live 0.330 %, stereo 0.060 %, mono 0.050 %;
//     target 0.5 %: 0.66x)
// Most of the live figure is the cost of waking two threads ten times a second, not the
// arithmetic.

#include "core/audio/AudioCapture.h"

#include "audio/fake/FakeMicrophone.h"
#include "audio/linux/PulseMicrophone.h"
#include "audio/linux/SampleConverter.h"
#include "clock/fake/ManualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <span>
#include <vector>

namespace {

constexpr int kDeviceRate = 48000;
constexpr int kMinuteSeconds = 60;
constexpr int kRuns = 10;                  // minutes measured per format
constexpr double kTargetShare = 0.005;     // of one core
constexpr std::size_t kBlockFrames = 4800; // 100 ms at 48 kHz, what the server hands per read
constexpr int kLiveSeconds = 20;           // of live recording

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// A minute of interleaved audio: voiced bursts (a 140 Hz buzz with two formants) that come and
// go every second or so, over quiet noise, the same in every channel apart from the noise.
std::vector<float> generatedMinute(int channels)
{
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.003f);
    const std::size_t frames = std::size_t(kDeviceRate) * kMinuteSeconds;
    std::vector<float> samples(frames * channels);
    for (std::size_t f = 0; f < frames; ++f) {
        const double t = double(f) / kDeviceRate;
        const double envelope = std::max(0.0, std::sin(2 * std::numbers::pi * 0.45 * t));
        const double voice = 0.5 * std::sin(2 * std::numbers::pi * 140 * t) +
                             0.3 * std::sin(2 * std::numbers::pi * 700 * t) +
                             0.2 * std::sin(2 * std::numbers::pi * 2400 * t);
        for (int c = 0; c < channels; ++c)
            samples[f * channels + c] = float(0.4 * envelope * voice) + noise(random);
    }
    return samples;
}

// One minute's capture from start to stop, as the application runs it.
void captureMinute(const std::vector<float> &input, int channels)
{
    ravlo::ManualClock clock;
    auto fake = std::make_unique<ravlo::FakeMicrophone>();
    ravlo::FakeMicrophone *microphone = fake.get();
    ravlo::AudioCapture capture(clock, std::move(fake));
    if (capture.start())
        return;
    ravlo::SampleConverter converter(kDeviceRate, channels);
    const std::size_t block = kBlockFrames * std::size_t(channels);
    for (std::size_t at = 0; at < input.size(); at += block) {
        const auto piece = std::span<const float>(input).subspan(at, std::min(block, input.size() - at));
        for (const auto &fragment : converter.push(piece))
            microphone->push(fragment);
    }
    const ravlo::AudioCapture::Capture result = capture.stop();
    if (result.diagnostics.samples < 16000 * (kMinuteSeconds - 1))
        std::fprintf(stderr, "audio: only %lld samples came through\n",
                     static_cast<long long>(result.diagnostics.samples));
}

// Share of one core the path takes while a minute of audio is recorded.
double shareOfOneCore(int channels)
{
    const std::vector<float> input = generatedMinute(channels);
    captureMinute(input, channels); // warm-up
    const double before = processCpuSeconds();
    for (int run = 0; run < kRuns; ++run)
        captureMinute(input, channels);
    const double cpuPerMinute = (processCpuSeconds() - before) / kRuns;
    return cpuPerMinute / kMinuteSeconds;
}

// Share of one core a live 48 kHz stereo recording takes in this process, from the first
// fragment on (the connection's setup is not counted); none without a sound server.
std::optional<double> liveShareOfOneCore()
{
    using ravlo::PulseMicrophone;
    ravlo::AudioCapture capture(ravlo::Clock::system(),
                                std::make_unique<PulseMicrophone>(PulseMicrophone::StreamRequest{kDeviceRate, 2}));
    if (const auto error = capture.start()) {
        std::fprintf(stderr, "audio: no live recording: %s\n", qPrintable(error->errorDescription()));
        return std::nullopt;
    }
    QEventLoop loop;
    QTimer bound; // a server that sends nothing ends the wait too
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto first = QObject::connect(&capture, &ravlo::AudioCapture::durationChanged, &loop, &QEventLoop::quit);
    bound.start(5000);
    loop.exec();
    QObject::disconnect(first);
    if (capture.buffer().empty()) {
        std::fprintf(stderr, "audio: no live recording: the source sent nothing\n");
        return std::nullopt;
    }
    const std::size_t before = capture.buffer().size();
    const double cpuBefore = processCpuSeconds();
    bound.start(kLiveSeconds * 1000);
    loop.exec();
    const ravlo::AudioCapture::Capture result = capture.stop();
    const double cpu = processCpuSeconds() - cpuBefore;
    const double recorded = double(std::size_t(result.diagnostics.samples) - before) / ravlo::AudioCapture::kSampleRate;
    if (recorded < kLiveSeconds * 0.9) {
        std::fprintf(stderr, "audio: the live recording gave only %.1f s of %d s\n", recorded, kLiveSeconds);
        return std::nullopt;
    }
    return cpu / recorded;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const double stereo = shareOfOneCore(2);
    const double mono = shareOfOneCore(1);
    const std::optional<double> live = liveShareOfOneCore();
    const double worst = std::max({stereo, mono, live.value_or(0)});
    char liveText[32] = "no server";
    if (live)
        std::snprintf(liveText, sizeof liveText, "%.3f %%", *live * 100);
    std::printf("audio: 48 kHz capture and conversion %.3f %% of one core (live %s, stereo %.3f %%, mono %.3f %%; "
                "target %.1f %%: %.2fx)\n",
                worst * 100, liveText, stereo * 100, mono * 100, kTargetShare * 100, worst / kTargetShare);
    return 0;
}
