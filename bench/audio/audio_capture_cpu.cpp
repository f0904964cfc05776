// CPU time of the microphone path per minute of audio, measured by the process CPU clock:
// - generated audio (speech-like bursts over noise) fed as fast as the machine goes through
//   what the stream thread does with each 100 ms block of a 48 kHz device (down-mix and
//   resampling to 16 kHz, cut into fragments) and what the capture then does on the GUI thread
//   (buffer, level, 10 ms detector frames, and the trimming at stop), stereo and mono;
// - live recordings of 20 s each from the sound server's default source while pacat plays
//   silence into the default sink (or $RAVLO_TEST_SINK) with a 20 ms latency, so that the
//   sink's monitor, and the capture source fed by it, deliver every 20 ms: asked for as 48 kHz
//   stereo (converted on our side), and as the application asks for it, 16 kHz mono. This is
//   the above plus the event thread's reads and the hand-over to the GUI thread. Skipped when
//   no server answers.
//
// Run it on request, never as a test (the live part needs a server, e.g. scripts/lib/services.sh
// start_pulse, and pacat):
//     bash -c '. scripts/lib/services.sh; trap stop_services EXIT; start_pulse;
//              build/bench/audio/audio_capture_cpu'
// It prints two lines: the worst of the first three, and the application's stream from the
// 20 ms source, for example
//     audio: 48 kHz capture and conversion 0.330 % of one core (live 0.330 %, stereo 0.060 %, mono 0.050 %;
//     target 0.5 %: 0.66x)
//     audio: capture from a 20 ms source 0.400 % of one core (target 0.5 %: 0.80x)
// Such a source makes the server send hundreds of small blocks a second; the stream's event
// thread reads them in batches, waking about once per 100 ms. What is left of the live figures
// is mostly libpulse's work per block (two system calls each) and those ten wake-ups a second
// on each side of the hand-over, not the arithmetic.

#include "core/audio/AudioCapture.h"

#include "audio/fake/FakeMicrophone.h"
#include "audio/linux/PulseMicrophone.h"
#include "audio/linux/SampleConverter.h"
#include "clock/fake/ManualClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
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
#include <string>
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

// Plays silence into the sound server's default sink (or $RAVLO_TEST_SINK) with a 20 ms
// latency, so that the sink, its monitor and a capture source fed by it deliver every 20 ms;
// stopped when it goes.
class TwentyMillisecondPlayer {
public:
    TwentyMillisecondPlayer()
    {
        QStringList arguments{QStringLiteral("--playback"), QStringLiteral("--latency-msec=20"),
                              QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                              QStringLiteral("--channels=2")};
        if (const QString sink = qEnvironmentVariable("RAVLO_TEST_SINK"); !sink.isEmpty())
            arguments << QStringLiteral("--device=") + sink;
        player_.setStandardInputFile(QStringLiteral("/dev/zero"));
        player_.start(QStringLiteral("pacat"), arguments);
        started_ = player_.waitForStarted(5000);
    }
    ~TwentyMillisecondPlayer()
    {
        player_.kill();
        player_.waitForFinished(5000);
    }
    bool started() const { return started_; }

private:
    QProcess player_;
    bool started_ = false;
};

// Share of one core a live recording takes in this process, from the first fragment on (the
// connection's setup is not counted); none without a sound server or when the source sends
// nothing.
std::optional<double> liveShareOfOneCore(ravlo::PulseMicrophone::StreamRequest request)
{
    ravlo::AudioCapture capture(ravlo::Clock::system(), std::make_unique<ravlo::PulseMicrophone>(request));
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

std::string percentText(const std::optional<double> &share)
{
    char text[32] = "no server";
    if (share)
        std::snprintf(text, sizeof text, "%.3f %%", *share * 100);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const double stereo = shareOfOneCore(2);
    const double mono = shareOfOneCore(1);
    const TwentyMillisecondPlayer player;
    if (!player.started())
        std::fprintf(stderr, "audio: pacat did not start; the source may send nothing\n");
    // As a 48 kHz stereo device gives it, converted on our side; and as the application asks
    // for it (16 kHz mono), from a source that delivers every 20 ms.
    const std::optional<double> live = liveShareOfOneCore({kDeviceRate, 2});
    const std::optional<double> twenty = liveShareOfOneCore({});
    const double worst = std::max({stereo, mono, live.value_or(0)});
    std::printf("audio: 48 kHz capture and conversion %.3f %% of one core (live %s, stereo %.3f %%, mono %.3f %%; "
                "target %.1f %%: %.2fx)\n",
                worst * 100, percentText(live).c_str(), stereo * 100, mono * 100, kTargetShare * 100,
                worst / kTargetShare);
    if (twenty)
        std::printf("audio: capture from a 20 ms source %.3f %% of one core (target %.1f %%: %.2fx)\n", *twenty * 100,
                    kTargetShare * 100, *twenty / kTargetShare);
    else
        std::printf("audio: capture from a 20 ms source not measured (no server or no audio)\n");
    return 0;
}
