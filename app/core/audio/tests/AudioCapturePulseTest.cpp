// The capture on real sound servers: speech played into the null sink of scripts/test comes
// back through its capture source, and a private server killed mid-capture, or no server at
// all, gives the failure path with no thread left behind.
//
// A player that falls behind on a busy machine leaves stretches of silence in the sink, and a
// busy machine may deliver the recording late: the tests measure the speech where the player
// really delivered it and wait for a mark played after it, never for a fixed time.

#include "core/audio/AudioCapture.h"
#include "testing/TestApplication.h"

#include "audio/tests/PulseTestServer.h"
#include "audio/tests/Tone.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::PulseTestServer;
using testing::ServerAddress;
using testing::threadCount;
using testing::threadsReturnTo;

constexpr char kSentence[] = "Please send the quarterly report to the finance team before Friday.";

constexpr double kMarkFrequency = 3000;  // Hz; 60 periods in a block
constexpr std::size_t kMarkBlock = 320;  // 20 ms
constexpr std::size_t kFrame = 160;      // 10 ms
constexpr double kMarkMinimumRms = 0.05; // the sound server may play a mono file at half its level
constexpr double kVoicedFrameRms = 0.01;

// Where the end mark begins in `recorded`: one block before the first block wholly inside a
// 3 kHz tone (speech never is one). None while it has not arrived.
std::optional<std::size_t> markAt(std::span<const float> recorded)
{
    for (const auto block : testing::blocksInsideTheTone(recorded, kMarkBlock, kMarkMinimumRms))
        if (testing::toneEnergy(block, kMarkFrequency, AudioCapture::kSampleRate).share() > 0.9)
            return std::size_t(block.data() - recorded.data()) - kMarkBlock;
    return std::nullopt;
}

// The 10 ms frames of `samples` that carry sound: the silence a player leaves when it falls
// behind adds none.
std::size_t voicedFrames(std::span<const float> samples)
{
    std::size_t voiced = 0;
    for (std::size_t at = 0; at + kFrame <= samples.size(); at += kFrame)
        if (testing::rootMeanSquare(samples.subspan(at, kFrame)) >= kVoicedFrameRms)
            ++voiced;
    return voiced;
}

class AudioCapturePulseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        qunsetenv("RAVLO_AUDIO_BACKEND");
        ASSERT_TRUE(folder_.isValid());
    }

    // Speaks kSentence with flite into a WAV file; returns its path.
    QString speak()
    {
        const QString wav = folder_.filePath(QStringLiteral("speech.wav"));
        EXPECT_EQ(QProcess::execute(QStringLiteral(RAVLO_FLITE), {"-voice", "slt", "-t", kSentence, "-o", wav}), 0);
        return wav;
    }

    // A short 3 kHz tone, played after the speech as its end mark; returns its path.
    QString mark()
    {
        const QString wav = folder_.filePath(QStringLiteral("mark.wav"));
        EXPECT_EQ(QProcess::execute(QStringLiteral(RAVLO_SOX), {"-n", "-r", "16000", "-c", "1", wav, "synth", "0.3",
                                                                "sine", QString::number(kMarkFrequency), "vol", "0.5"}),
                  0);
        return wav;
    }

    // The WAV file as 16 kHz mono float, converted by sox.
    std::vector<float> reference(const QString &wav)
    {
        const QString raw = folder_.filePath(QStringLiteral("speech.f32"));
        EXPECT_EQ(QProcess::execute(QStringLiteral(RAVLO_SOX), {wav, "-r", "16000", "-c", "1", "-e", "floating-point",
                                                                "-b", "32", "-t", "raw", raw}),
                  0);
        QFile file(raw);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    // Plays `wav` into `sink` with the environment `env`, handling events meanwhile.
    static bool play(const QString &wav, const QString &sink, const QProcessEnvironment &env)
    {
        QProcess paplay;
        paplay.setProcessEnvironment(env);
        paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, "--latency-msec=100", wav});
        if (!waitUntil([&] { return paplay.state() == QProcess::NotRunning; }, 20s))
            return false;
        return paplay.exitStatus() == QProcess::NormalExit && paplay.exitCode() == 0;
    }

    QTemporaryDir folder_;
};

// The normalised correlation of `b` with `a` shifted by `shift` samples, over b's span.
double correlationAt(const std::vector<float> &a, std::span<const float> b, long long start, long long shift)
{
    double sum = 0, energyA = 0, energyB = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const long long j = start + static_cast<long long>(i) + shift;
        const double x = (j >= 0 && j < static_cast<long long>(a.size())) ? a[static_cast<std::size_t>(j)] : 0.0;
        sum += x * b[i];
        energyA += x * x;
        energyB += double(b[i]) * b[i];
    }
    return energyA > 0 && energyB > 0 ? sum / std::sqrt(energyA * energyB) : 0;
}

// The share of the voiced quarter-second windows of `spoken` that are found in `captured`, each
// searched for just after the place the previous one was found. A player that falls behind on a
// busy machine leaves a short gap of silence in the sink, which delays the rest of the recording;
// following the delay window by window keeps such a gap from spoiling the whole comparison,
// while a capture that loses or garbles sound still fails.
double matchedShare(const std::vector<float> &captured, const std::vector<float> &spoken)
{
    constexpr long long kWindow = 4000;
    long long offset = 0;
    bool anchored = false;
    int voiced = 0, matched = 0;
    for (long long start = 0; start + kWindow <= static_cast<long long>(spoken.size()); start += kWindow) {
        const std::span<const float> window(spoken.data() + start, kWindow);
        double energy = 0;
        for (const float x : window)
            energy += double(x) * x;
        if (std::sqrt(energy / kWindow) < 0.01)
            continue;
        ++voiced;
        const long long from = anchored ? offset - 400 : -8000, to = anchored ? offset + 8000 : 8000;
        double best = 0;
        long long bestShift = offset;
        for (long long shift = from; shift <= to; ++shift) {
            const double c = correlationAt(captured, window, start, shift);
            if (c > best) {
                best = c;
                bestShift = shift;
            }
        }
        if (best > 0.9) {
            ++matched;
            offset = bestShift;
            anchored = true;
        }
    }
    return voiced > 0 ? double(matched) / voiced : 0;
}

TEST_F(AudioCapturePulseTest, CapturesSpeechPlayedIntoTheSink)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    const QString sink = qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink"));
    const QString wav = speak();
    const std::vector<float> spoken = AudioCapture::trim(reference(wav));
    ASSERT_GT(spoken.size(), 16000u);

    AudioCapture capture(Clock::system(), createMicrophone());
    const auto error = capture.start();
    ASSERT_FALSE(error.has_value()) << error->errorDescription().toStdString();
    ASSERT_TRUE(play(wav, sink, QProcessEnvironment::systemEnvironment()));
    // Played after the speech into the same sink: once the mark is recorded, so is every
    // sample of the speech.
    ASSERT_TRUE(play(mark(), sink, QProcessEnvironment::systemEnvironment()));
    std::optional<std::size_t> end;
    ASSERT_TRUE(waitUntil([&] { return (end = markAt(capture.buffer())).has_value(); }, 20s))
        << "the mark played after the speech never arrived in " << capture.buffer().size() << " samples";
    const std::vector<float> recorded(capture.buffer().begin(), capture.buffer().begin() + std::ptrdiff_t(*end));
    const AudioCapture::Capture result = capture.stop();

    // The capture's audio begins with the speech as recorded (its end runs on to the mark).
    const std::vector<float> heard = AudioCapture::trim(recorded);
    ASSERT_GE(result.audio.size(), heard.size());
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), result.audio.begin()));
    // Nothing lost, nothing doubled: as many frames carry sound as in the speech.
    EXPECT_NEAR(double(voicedFrames(heard)), double(voicedFrames(spoken)), 0.2 * 16000 / kFrame)
        << "heard " << heard.size() << " samples for " << spoken.size() << " spoken";
    EXPECT_GE(matchedShare(heard, spoken), 0.9);
    EXPECT_GT(result.diagnostics.samples, qint64(result.audio.size()));
    EXPECT_TRUE(result.diagnostics.detectedSpeech);
}

TEST_F(AudioCapturePulseTest, AServerKilledMidCaptureFailsAndLeavesNoThread)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    const int threads = threadCount();

    AudioCapture capture(Clock::system(), createMicrophone());
    std::vector<QString> messages;
    QObject::connect(&capture, &AudioCapture::failed, &capture,
                     [&](const QString &message) { messages.push_back(message); });
    const auto error = capture.start();
    ASSERT_FALSE(error.has_value()) << error->errorDescription().toStdString();
    ASSERT_TRUE(play(speak(), QStringLiteral("s2"), server.clientEnvironment()));
    ASSERT_TRUE(waitUntil([&] { return !capture.buffer().empty(); }, 5s));

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !messages.empty(); }, 5s));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Could not start the microphone: the sound server closed "
                                                            "the connection (Connection terminated)")});
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";

    // What was recorded before is kept for the owner's stop().
    const std::size_t recorded = capture.buffer().size();
    EXPECT_TRUE(capture.isRunning());
    EXPECT_EQ(capture.stop().diagnostics.samples, qint64(recorded));
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
}

TEST_F(AudioCapturePulseTest, WithoutAServerOrASourceTheMicrophoneIsDenied)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    const QString denied =
        QStringLiteral("No microphone could be opened: the sound server does not answer or has no input device.");
    PulseTestServer sinkOnly(PulseTestServer::Options{.withSource = false});
    ASSERT_EQ(sinkOnly.start(), std::nullopt);
    const struct {
        const char *name;
        QString address;
    } cases[] = {
        {"no server", QStringLiteral("unix:") + folder_.filePath(QStringLiteral("no-server"))},
        {"no source", sinkOnly.address()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ServerAddress address(c.address);
        const int threads = threadCount();
        AudioCapture capture(Clock::system(), createMicrophone());
        const auto error = capture.start();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->errorDescription(), denied);
        EXPECT_FALSE(capture.isRunning());
        EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
        EXPECT_FALSE(AudioCapture::requestPermission().result());
    }
}

} // namespace
} // namespace ravlo
