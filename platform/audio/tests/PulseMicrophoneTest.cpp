// The PulseAudio microphone against real servers: a private one per test (so that a test may
// remove its source or kill it), started next to the one scripts/test provides.

#include "MicrophoneContract.h"
#include "PulseTestServer.h"
#include "Tone.h"
#include "testing/TestApplication.h"

#include "audio/linux/PulseMicrophone.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

namespace ravlo::testing {
namespace {

using namespace std::chrono_literals;

class PulseDriver final : public MicrophoneDriver {
public:
    std::optional<QString> setUp() override
    {
        testApplication();
        if (!qEnvironmentVariableIsSet("PULSE_SERVER"))
            return QStringLiteral("PULSE_SERVER is not set: run this test through scripts/test");
        if (auto problem = server_.start())
            return problem;
        address_.emplace(server_.address());
        return std::nullopt;
    }
    std::unique_ptr<Microphone> make() override { return std::make_unique<PulseMicrophone>(); }
    // The null sink's monitor records silence whenever nothing plays.
    void record(Microphone &) override {}
    bool waitUntil(const std::function<bool()> &done) override { return ravlo::waitUntil(done, 5s); }
    // A stopped or failed stream has joined its thread, so whatever it handed over is already
    // queued: handling the queued events shows any late delivery.
    void settle() override
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void loseServer(Microphone &) override { server_.kill(); }

private:
    PulseTestServer server_;
    std::optional<ServerAddress> address_;
};

std::unique_ptr<MicrophoneDriver> makePulseDriver()
{
    return std::make_unique<PulseDriver>();
}

INSTANTIATE_TEST_SUITE_P(Pulse, MicrophoneContract, ::testing::Values(&makePulseDriver),
                         [](const auto &) { return std::string("pulse"); });

class PulseMicrophoneTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    // Collects the fragments and failures of `microphone`.
    void watch(Microphone &microphone)
    {
        QObject::connect(&microphone, &Microphone::fragment, &microphone,
                         [this](const std::vector<float> &samples) { fragments_.push_back(samples); });
        QObject::connect(&microphone, &Microphone::failed, &microphone,
                         [this](const QString &reason) { failures_.push_back(reason); });
    }

    std::vector<std::vector<float>> fragments_;
    std::vector<QString> failures_;
};

TEST_F(PulseMicrophoneTest, WithoutAServerNothingStartsAndNoThreadStays)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    QTemporaryDir folder;
    const ServerAddress address(QStringLiteral("unix:") + folder.filePath(QStringLiteral("no-server")));
    const int threads = threadCount();
    PulseMicrophone microphone;
    EXPECT_FALSE(microphone.isAuthorised(2s));
    EXPECT_EQ(problemText(microphone.start()), QStringLiteral("the sound server does not answer (Connection refused)"));
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
}

// A socket that accepts but never answers: the wait ends, unauthorised, and leaves no thread.
TEST_F(PulseMicrophoneTest, ASilentServerEndsTheWaitUnauthorised)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    QTemporaryDir folder;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.filePath(QStringLiteral("silent"))));
    const ServerAddress address(QStringLiteral("unix:") + silent.fullServerName());
    const int threads = threadCount();
    PulseMicrophone microphone;
    EXPECT_FALSE(microphone.isAuthorised(300ms));
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
}

TEST_F(PulseMicrophoneTest, AServerWithoutAnInputHasNoInputDevice)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server(PulseTestServer::Options{.withSource = false});
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    const int threads = threadCount();
    {
        PulseMicrophone microphone;
        EXPECT_FALSE(microphone.isAuthorised(2s)); // its sink's monitor is no microphone
        EXPECT_EQ(problemText(microphone.start()), QStringLiteral("no input device"));
        EXPECT_FALSE(microphone.isRunning());
    }
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream or the check stayed";
}

// The check keeps one connection, which follows the sources as they come and go, and a server
// that went away is asked afresh by the next check.
TEST_F(PulseMicrophoneTest, TheCheckFollowsTheSourcesOnTheConnectionItKeeps)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    std::optional<PulseTestServer> server(std::in_place);
    ASSERT_EQ(server->start(), std::nullopt);
    const ServerAddress address(server->address());
    const int threads = threadCount();
    PulseMicrophone microphone;
    EXPECT_TRUE(microphone.isAuthorised(2s));
    EXPECT_EQ(threadCount(), threads + 1); // the check's event thread, kept
    EXPECT_TRUE(microphone.isAuthorised(2s));
    EXPECT_EQ(threadCount(), threads + 1); // and no other

    ASSERT_TRUE(server->pactl({"unload-module", "module-remap-source"}));
    EXPECT_TRUE(waitUntil([&] { return !microphone.isAuthorised(2s); }, 5s));
    ASSERT_TRUE(server->pactl({"load-module", "module-remap-source", "master=s2.monitor", "source_name=m2"}));
    EXPECT_TRUE(waitUntil([&] { return microphone.isAuthorised(2s); }, 5s));

    server.reset();
    EXPECT_FALSE(microphone.isAuthorised(2s));
    EXPECT_TRUE(threadsReturnTo(threads)) << "the check's thread stayed after its server went";
    server.emplace();
    ASSERT_EQ(server->start(), std::nullopt);
    const ServerAddress again(server->address());
    EXPECT_TRUE(microphone.isAuthorised(2s));
}

TEST_F(PulseMicrophoneTest, AKilledServerEndsTheStreamAndJoinsItsThread)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    const int threads = threadCount();
    PulseMicrophone microphone;
    watch(microphone);
    ASSERT_EQ(problemText(microphone.start()), std::nullopt);
    EXPECT_EQ(threadCount(), threads + 1); // the stream's event thread
    ASSERT_TRUE(waitUntil([&] { return fragments_.size() >= 2; }, 5s));

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !failures_.empty(); }, 5s));
    EXPECT_EQ(failures_,
              std::vector<QString>{QStringLiteral("the sound server closed the connection (Connection terminated)")});
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
}

TEST_F(PulseMicrophoneTest, ARemovedSourceEndsTheStream)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    const int threads = threadCount();
    PulseMicrophone microphone;
    watch(microphone);
    ASSERT_EQ(problemText(microphone.start()), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !fragments_.empty(); }, 5s));

    ASSERT_TRUE(server.pactl({"unload-module", "module-remap-source"}));
    ASSERT_TRUE(waitUntil([&] { return !failures_.empty(); }, 5s));
    EXPECT_EQ(failures_, std::vector<QString>{QStringLiteral("the sound source stopped (Entity killed)")});
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_TRUE(threadsReturnTo(threads)) << "a thread of the stream stayed";
}

// A server that hands 48 kHz stereo (here because we ask for it): the conversion on our side
// still delivers the tone at 16 kHz mono. The tone is measured only where the player really
// delivered it: in the 20 ms blocks that lie wholly inside it (twenty periods of 1 kHz each),
// so that the silence a player that falls behind leaves in the sink, and the ringing at its
// edges, count for nothing. The test waits for a fifth of a second of such blocks.
TEST_F(PulseMicrophoneTest, ConvertsTheRateAndChannelsTheServerGives)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    constexpr double kAmplitude = 0.5;
    constexpr double kLevelTolerance = 0.05;
    constexpr std::size_t kBlock = 320;
    constexpr std::size_t kBlocksNeeded = 10;
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(RAVLO_SOX), {"-n", "-r", "48000", "-c", "2", tone, "synth", "1.5",
                                                            "sine", "1000", "vol", QString::number(kAmplitude)}),
              0);
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    PulseMicrophone microphone(PulseMicrophone::StreamRequest{48000, 2});
    watch(microphone);
    ASSERT_EQ(problemText(microphone.start()), std::nullopt);
    QString outputs;
    ASSERT_TRUE(server.pactl({"list", "source-outputs"}, &outputs));
    EXPECT_TRUE(outputs.contains(QStringLiteral("float32le 2ch 48000Hz"))) << outputs.toStdString();

    std::vector<float> samples;
    const auto recorded = [&] {
        samples.clear();
        for (const auto &fragment : fragments_)
            samples.insert(samples.end(), fragment.begin(), fragment.end());
        return std::span<const float>(samples);
    };
    // A block at the level's lower bound or above sounds; the level itself is checked below.
    const double minimumRms = (kAmplitude - kLevelTolerance) / std::numbers::sqrt2;
    QProcess play;
    play.setProcessEnvironment(server.clientEnvironment());
    play.start(QStringLiteral("paplay"), {"--device=s2", "--latency-msec=20", tone});
    const auto played = [&] {
        return play.state() == QProcess::NotRunning &&
               blocksInsideTheTone(recorded(), kBlock, minimumRms).size() >= kBlocksNeeded;
    };
    ASSERT_TRUE(waitUntil(played, 20s)) << (play.state() == QProcess::NotRunning ? "" : "still playing; ")
                                        << blocksInsideTheTone(recorded(), kBlock, minimumRms).size()
                                        << " blocks at the tone's level in " << samples.size() << " samples";
    ASSERT_EQ(play.exitCode(), 0);
    microphone.stop();

    for (const auto &fragment : fragments_)
        ASSERT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
    const auto inside = blocksInsideTheTone(recorded(), kBlock, minimumRms);
    // The tone's level is the median of the blocks' peaks: on a busy machine the server may drop
    // or repeat a fragment, and the click where that happens must not count as the level.
    std::vector<float> peaks;
    ToneEnergy energy;
    for (const auto block : inside) {
        float peak = 0;
        for (const float x : block)
            peak = std::max(peak, std::abs(x));
        peaks.push_back(peak);
        energy += toneEnergy(block, 1000, Microphone::kSampleRate);
    }
    ASSERT_FALSE(peaks.empty());
    std::nth_element(peaks.begin(), peaks.begin() + peaks.size() / 2, peaks.end());
    EXPECT_NEAR(peaks[peaks.size() / 2], kAmplitude, kLevelTolerance);
    EXPECT_GT(energy.share(), 0.95) << "in " << inside.size() << " blocks";
}

// A counting sequence of `samples`: exact in float, all different, none zero.
std::vector<float> countingSequence(std::size_t samples)
{
    std::vector<float> sequence(samples);
    for (std::size_t k = 0; k < samples; ++k)
        sequence[k] = float(k + 1) / 65536.0f;
    return sequence;
}

// `leading` zeros, `samples`, then `trailing` zeros, as raw floats in `path`; false when the
// file cannot be written.
bool writeRaw(const QString &path, std::size_t leading, const std::vector<float> &samples, std::size_t trailing)
{
    std::vector<float> played(leading, 0.0f);
    played.insert(played.end(), samples.begin(), samples.end());
    played.resize(played.size() + trailing, 0.0f);
    QFile file(path);
    const auto bytes = qint64(played.size() * sizeof(float));
    return file.open(QIODevice::WriteOnly) && file.write(reinterpret_cast<const char *>(played.data()), bytes) == bytes;
}

// Starts pacat playing 16 kHz mono raw floats from `input` into the sink "s2" of `server`.
void playRaw(QProcess &player, const PulseTestServer &server, const QString &input, int latencyMs)
{
    player.setProcessEnvironment(server.clientEnvironment());
    player.setStandardInputFile(input);
    player.start(QStringLiteral("pacat"),
                 {"--playback", "--device=s2", QStringLiteral("--latency-msec=%1").arg(latencyMs), "--raw",
                  "--format=float32le", "--rate=16000", "--channels=1"});
}

// A player with a short latency makes the server send the source's audio in many small blocks,
// which the stream reads in batches. Sink, source and stream are all 16 kHz mono float, so the
// server converts nothing and every sample comes back bit for bit: a counting sequence, none of
// it zero, must come back whole and in order. Silence (zeros) is what the sink adds around it,
// and where a player on a busy machine falls behind; it is left out of the comparison.
TEST_F(PulseMicrophoneTest, ASourceOfSmallBlocksLosesAndReordersNoSample)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    constexpr std::size_t kSamples = 3 * Microphone::kSampleRate;
    const std::vector<float> sequence = countingSequence(kSamples);
    // Half a second of silence before and after it: the server drops the first few samples of
    // a new playback (parec hears the same), and a player that ends takes back what it has not
    // yet played; those must be silence, not the sequence.
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("sequence.f32"));
    ASSERT_TRUE(writeRaw(file, Microphone::kSampleRate / 2, sequence, Microphone::kSampleRate / 2));

    PulseTestServer server(
        PulseTestServer::Options{.sinkFormat = QStringLiteral("rate=16000 channels=1 format=float32le")});
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    PulseMicrophone microphone;
    watch(microphone);
    ASSERT_EQ(problemText(microphone.start()), std::nullopt);

    QProcess play;
    playRaw(play, server, file, 10);
    std::vector<float> heard;
    const auto allHeard = [&] {
        heard.clear();
        for (const auto &fragment : fragments_)
            std::copy_if(fragment.begin(), fragment.end(), std::back_inserter(heard), [](float x) { return x != 0; });
        return play.state() == QProcess::NotRunning && heard.size() >= kSamples;
    };
    ASSERT_TRUE(waitUntil(allHeard, 60s)) << (play.state() == QProcess::NotRunning ? "" : "still playing; ")
                                          << heard.size() << " of " << kSamples << " samples heard";
    ASSERT_EQ(play.exitCode(), 0);
    microphone.stop();
    EXPECT_TRUE(failures_.empty());
    ASSERT_EQ(heard.size(), kSamples);
    const auto mismatch = std::mismatch(heard.begin(), heard.end(), sequence.begin());
    EXPECT_EQ(mismatch.first, heard.end()) << "sample " << (mismatch.first - heard.begin()) << " is "
                                           << *mismatch.first * 65536.0f << ", played " << *mismatch.second * 65536.0f;
}

// A recording played into the sink comes back from its first sample to its last, even when the
// stream is finished the moment the player has drained: what the server has not sent yet, the
// fragments on their way and the last partial fragment are all in finish()'s rest. Sink, source
// and stream are 16 kHz mono float, so the server converts nothing and the comparison is exact.
// A player of silence keeps the sink recording throughout, as a microphone does (an idle null
// sink drops the first block when playing begins); the zeros it adds are left out.
TEST_F(PulseMicrophoneTest, AFinishedStreamKeepsTheRecordingToItsLastSample)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server(
        PulseTestServer::Options{.sinkFormat = QStringLiteral("rate=16000 channels=1 format=float32le")});
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    QProcess silence;
    playRaw(silence, server, QStringLiteral("/dev/zero"), 50);
    ASSERT_TRUE(silence.waitForStarted());
    QTemporaryDir folder;

    // Two recordings, one stream each: the second shows that a finish leaves nothing behind
    // that the next stream could deliver.
    for (const std::size_t samples : {20000, 12345}) {
        SCOPED_TRACE(samples);
        const std::vector<float> sequence = countingSequence(samples);
        // Silence before it (the server drops the first few samples of a new playback), none
        // after it.
        const QString file = folder.filePath(QStringLiteral("sequence-%1.f32").arg(samples));
        ASSERT_TRUE(writeRaw(file, Microphone::kSampleRate / 2, sequence, 0));

        fragments_.clear();
        PulseMicrophone microphone;
        watch(microphone);
        ASSERT_EQ(problemText(microphone.start()), std::nullopt);
        QProcess play;
        playRaw(play, server, file, 10);
        ASSERT_TRUE(waitUntil([&] { return play.state() == QProcess::NotRunning; }, 60s));
        ASSERT_EQ(play.exitCode(), 0);
        const std::vector<float> rest = microphone.finish();
        EXPECT_FALSE(microphone.isRunning());
        EXPECT_TRUE(failures_.empty());

        std::vector<float> heard;
        const auto keepSound = [&](const std::vector<float> &samples) {
            std::copy_if(samples.begin(), samples.end(), std::back_inserter(heard), [](float x) { return x != 0; });
        };
        for (const auto &fragment : fragments_) {
            ASSERT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
            keepSound(fragment);
        }
        keepSound(rest);
        ASSERT_EQ(heard.size(), sequence.size()) << "of which " << rest.size() << " samples in the rest";
        const auto mismatch = std::mismatch(heard.begin(), heard.end(), sequence.begin());
        EXPECT_EQ(mismatch.first, heard.end())
            << "sample " << (mismatch.first - heard.begin()) << " is " << *mismatch.first * 65536.0f << ", played "
            << *mismatch.second * 65536.0f;
        // Nothing of this stream is delivered after its finish.
        const std::size_t delivered = fragments_.size();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(fragments_.size(), delivered);
    }
    silence.kill();
    silence.waitForFinished();
}

} // namespace
} // namespace ravlo::testing
