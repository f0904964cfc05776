// The PulseAudio microphone against real servers: a private one per test (so that a test may
// remove its source or kill it), started next to the one scripts/test provides.

#include "MicrophoneContract.h"
#include "PulseTestServer.h"
#include "testing/TestApplication.h"

#include "audio/linux/PulseMicrophone.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    void settle() override { runEventsFor(300ms); }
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
    EXPECT_EQ(microphone.start(), QStringLiteral("the sound server does not answer (Connection refused)"));
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_EQ(threadCount(), threads);
}

// A socket that accepts but never answers: every wait is bounded.
TEST_F(PulseMicrophoneTest, ASilentServerCostsAtMostTheWait)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    QTemporaryDir folder;
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(folder.filePath(QStringLiteral("silent"))));
    const ServerAddress address(QStringLiteral("unix:") + silent.fullServerName());
    const int threads = threadCount();
    PulseMicrophone microphone;
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_FALSE(microphone.isAuthorised(300ms));
    EXPECT_LT(elapsed.elapsed(), 2000);
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(PulseMicrophoneTest, AServerWithoutAnInputHasNoInputDevice)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server(PulseTestServer::Options{.withSource = false});
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    const int threads = threadCount();
    PulseMicrophone microphone;
    EXPECT_FALSE(microphone.isAuthorised(2s)); // its sink's monitor is no microphone
    EXPECT_EQ(microphone.start(), QStringLiteral("no input device"));
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_EQ(threadCount(), threads);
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
    ASSERT_EQ(microphone.start(), std::nullopt);
    EXPECT_EQ(threadCount(), threads + 1); // the stream's event thread
    ASSERT_TRUE(waitUntil([&] { return fragments_.size() >= 2; }, 5s));

    server.kill();
    ASSERT_TRUE(waitUntil([&] { return !failures_.empty(); }, 5s));
    EXPECT_EQ(failures_,
              std::vector<QString>{QStringLiteral("the sound server closed the connection (Connection terminated)")});
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_EQ(threadCount(), threads);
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
    ASSERT_EQ(microphone.start(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !fragments_.empty(); }, 5s));

    ASSERT_TRUE(server.pactl({"unload-module", "module-remap-source"}));
    ASSERT_TRUE(waitUntil([&] { return !failures_.empty(); }, 5s));
    EXPECT_EQ(failures_, std::vector<QString>{QStringLiteral("the sound source stopped (Entity killed)")});
    EXPECT_FALSE(microphone.isRunning());
    EXPECT_EQ(threadCount(), threads);
}

// Power of `samples` at `frequency` (Goertzel) as a share of their whole power.
double shareOfPowerAt(const std::vector<float> &samples, double frequency, double rate)
{
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0, total = 0;
    for (const float x : samples) {
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        total += double(x) * x;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return total > 0 ? 2 * power / (double(samples.size()) * total) : 0;
}

// A server that hands 48 kHz stereo (here because we ask for it): the conversion on our side
// still delivers the tone at 16 kHz mono.
TEST_F(PulseMicrophoneTest, ConvertsTheRateAndChannelsTheServerGives)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    QTemporaryDir folder;
    const QString tone = folder.filePath(QStringLiteral("tone.wav"));
    ASSERT_EQ(QProcess::execute(QStringLiteral(RAVLO_SOX),
                                {"-n", "-r", "48000", "-c", "2", tone, "synth", "1.5", "sine", "1000", "vol", "0.5"}),
              0);
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    PulseMicrophone microphone(PulseMicrophone::StreamRequest{48000, 2});
    watch(microphone);
    ASSERT_EQ(microphone.start(), std::nullopt);
    QString outputs;
    ASSERT_TRUE(server.pactl({"list", "source-outputs"}, &outputs));
    EXPECT_TRUE(outputs.contains(QStringLiteral("float32le 2ch 48000Hz"))) << outputs.toStdString();

    QProcess play;
    play.setProcessEnvironment(server.clientEnvironment());
    play.start(QStringLiteral("paplay"), {"--device=s2", "--latency-msec=20", tone});
    ASSERT_TRUE(waitUntil([&] { return play.state() == QProcess::NotRunning; }, 10s));
    ASSERT_EQ(play.exitCode(), 0);
    runEventsFor(300ms);
    microphone.stop();

    // The tone at its full level, and half a second from the middle of where it sounds is
    // the tone alone (a window placed by the loudest sample could reach into the silence
    // before it).
    std::vector<float> samples;
    for (const auto &fragment : fragments_) {
        ASSERT_EQ(fragment.size(), std::size_t(Microphone::kFragmentSamples));
        samples.insert(samples.end(), fragment.begin(), fragment.end());
    }
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < samples.size(); ++i)
        if (std::abs(samples[i]) > std::abs(samples[loudest]))
            loudest = i;
    EXPECT_NEAR(std::abs(samples[loudest]), 0.5, 0.05);
    const auto sounding = [](float x) { return std::abs(x) > 0.25f; };
    const std::size_t first = std::size_t(std::find_if(samples.begin(), samples.end(), sounding) - samples.begin());
    const std::size_t last =
        samples.size() - 1 - std::size_t(std::find_if(samples.rbegin(), samples.rend(), sounding) - samples.rbegin());
    const std::size_t middle = (first + last) / 2;
    const std::size_t begin = middle > 4000 ? middle - 4000 : 0;
    const std::vector<float> around(samples.begin() + begin, samples.begin() + std::min(samples.size(), begin + 8000));
    EXPECT_GT(shareOfPowerAt(around, 1000, Microphone::kSampleRate), 0.95);
}

} // namespace
} // namespace ravlo::testing
