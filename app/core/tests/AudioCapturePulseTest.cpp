// The capture on real sound servers: speech played into the null sink of scripts/test comes
// back through its capture source, and a private server killed mid-capture, or no server at
// all, gives the failure path with no thread left behind.

#include "core/AudioCapture.h"
#include "testing/TestApplication.h"

#include "audio/tests/PulseTestServer.h"
#include "testing/RequireService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;
using testing::PulseTestServer;
using testing::threadCount;

// Must be long enough to leave more than one second of speech after trimming, which the first test
// asserts.
constexpr char kSentence[] = "Please send the quarterly report to the finance team before Friday.";

// Handles events until `done` holds, or gives false once `bound` has passed. The condition is
// looked at before the time, so one fulfilled during the last round still counts, and one that
// holds at the start succeeds without handling events.
bool processEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds bound)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.hasExpired(bound.count()))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void processEventsFor(std::chrono::milliseconds span)
{
    // A condition that never holds uses up the whole span, so the false result is expected and
    // dropped.
    processEventsUntil([] { return false; }, span);
}

// Points this process's sound clients at `address` while it lives.
class ServerAddress {
public:
    // The old value is read in the initializer, before the body overwrites it. The variable
    // belongs to the whole process, so an instance is declared ahead of the capture it is meant
    // for and goes after it.
    explicit ServerAddress(const QString &address) : saved_(qgetenv("PULSE_SERVER"))
    {
        qputenv("PULSE_SERVER", address.toLocal8Bit());
    }
    ~ServerAddress() { qputenv("PULSE_SERVER", saved_); }

private:
    QByteArray saved_;
};

class AudioCapturePulseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        // Keeps a value from the surrounding shell out of these tests; it is not put back
        // afterwards.
        qunsetenv("RAVLO_AUDIO_BACKEND");
        // A fatal failure in SetUp() keeps the test body from running, so no test works with an
        // unusable folder.
        ASSERT_TRUE(folder_.isValid());
    }

    // Speaks kSentence with flite into a WAV file; returns its path.
    QString speak()
    {
        const QString wav = folder_.filePath(QStringLiteral("speech.wav"));
        // execute() blocks until the program ends and gives a negative value if it cannot start,
        // so 0 covers a missing program too. ASSERT needs a void function, hence EXPECT here: the
        // path is returned even after a failure.
        EXPECT_EQ(QProcess::execute(QStringLiteral(RAVLO_FLITE), {"-voice", "slt", "-t", kSentence, "-o", wav}), 0);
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
        // The raw file has no header, so every four bytes are one sample. They are copied instead
        // of cast because a byte array does not promise the alignment of float.
        std::vector<float> samples(static_cast<std::size_t>(bytes.size()) / sizeof(float));
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
        return samples;
    }

    // Plays `wav` into `sink` with the environment `env`, handling events meanwhile.
    static bool play(const QString &wav, const QString &sink, const QProcessEnvironment &env)
    {
        QProcess paplay;
        paplay.setProcessEnvironment(env);
        paplay.start(QStringLiteral("paplay"), {QStringLiteral("--device=") + sink, "--latency-msec=20", wav});
        // Running the event loop instead of blocking lets the capture in this same process receive
        // its events during playback. On a timeout, the destructor of QProcess kills the player.
        if (!processEventsUntil([&] { return paplay.state() == QProcess::NotRunning; }, 20s))
            return false;
        // The exit code means something only after a normal exit, so both are needed.
        return paplay.exitStatus() == QProcess::NormalExit && paplay.exitCode() == 0;
    }

    QTemporaryDir folder_;
};

// The best normalised cross-correlation of `a` and `b` over shifts of up to `maxShift` samples.
double bestCorrelation(const std::vector<float> &a, const std::vector<float> &b, int maxShift)
{
    double energyA = 0, energyB = 0;
    for (const float x : a)
        energyA += double(x) * x;
    for (const float x : b)
        energyB += double(x) * x;
    // Empty or fully silent input has no energy; answering 0 avoids a division by zero.
    if (energyA <= 0 || energyB <= 0)
        return 0;
    double best = 0;
    for (int shift = -maxShift; shift <= maxShift; ++shift) {
        double sum = 0;
        for (std::size_t i = 0; i < b.size(); ++i) {
            // Signed, since a negative shift puts the first indices below zero. Samples without a
            // partner add nothing, as if silence surrounded `a`.
            const long long j = static_cast<long long>(i) + shift;
            if (j >= 0 && j < static_cast<long long>(a.size()))
                sum += double(a[static_cast<std::size_t>(j)]) * b[i];
        }
        // Dividing by both energies cancels loudness: if `a` is `b` at half volume, the sum is 0.5
        // E and the divisor sqrt(0.25 E * E) = 0.5 E, which gives 1. The energies cover the whole
        // vectors, so missing or extra sound lowers the score. As `best` starts at 0, an inverted
        // signal gives 0.
        best = std::max(best, sum / std::sqrt(energyA * energyB));
    }
    return best;
}

TEST_F(AudioCapturePulseTest, CapturesSpeechPlayedIntoTheSink)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    const QString sink = qEnvironmentVariable("RAVLO_TEST_SINK", QStringLiteral("vsink"));
    const QString wav = speak();
    // The reference goes through the capture's own trim(), so that its length and start can be
    // compared with the captured audio.
    const std::vector<float> spoken = AudioCapture::trim(reference(wav));
    ASSERT_GT(spoken.size(), 16000u);

    AudioCapture capture(Clock::system(), createMicrophone());
    const auto error = capture.start();
    ASSERT_FALSE(error.has_value()) << error->errorDescription().toStdString();
    ASSERT_TRUE(play(wav, sink, QProcessEnvironment::systemEnvironment()));
    processEventsFor(600ms); // the last fragments on their way
    const AudioCapture::Capture result = capture.stop();

    // Allows a difference of 0.2 s, which is 3200 samples at 16 kHz.
    EXPECT_NEAR(double(result.audio.size()), double(spoken.size()), 0.2 * 16000)
        << "captured " << result.audio.size() << " samples for " << spoken.size() << " spoken";
    // The search reaches 4800 samples, 0.3 s, either way, so a start trimmed slightly differently
    // does not spoil the match.
    EXPECT_GT(bestCorrelation(result.audio, spoken, 4800), 0.95);
    // The diagnostics count the whole recording, including the quiet around the speech, so the
    // number must exceed the trimmed audio.
    EXPECT_GT(result.diagnostics.samples, qint64(result.audio.size()));
    EXPECT_TRUE(result.diagnostics.detectedSpeech);
}

TEST_F(AudioCapturePulseTest, AServerKilledMidCaptureFailsAndLeavesNoThread)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    PulseTestServer server;
    ASSERT_EQ(server.start(), std::nullopt);
    const ServerAddress address(server.address());
    // Counted after the private server is up and before the capture exists, so a difference later
    // comes from the capture.
    const int threads = threadCount();

    AudioCapture capture(Clock::system(), createMicrophone());
    std::vector<QString> messages;
    // With the capture as context object, a signal emitted on another thread is queued to this one
    // and arrives while events are handled.
    QObject::connect(&capture, &AudioCapture::failed, &capture,
                     [&](const QString &message) { messages.push_back(message); });
    const auto error = capture.start();
    ASSERT_FALSE(error.has_value()) << error->errorDescription().toStdString();
    ASSERT_TRUE(play(speak(), QStringLiteral("s2"), server.clientEnvironment()));
    // Something must be recorded before the kill, or the check on kept samples would only compare
    // zeros.
    ASSERT_TRUE(processEventsUntil([&] { return !capture.buffer().empty(); }, 5s));

    server.kill();
    ASSERT_TRUE(processEventsUntil([&] { return !messages.empty(); }, 5s));
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Could not start the microphone: the sound server closed "
                                                            "the connection (Connection terminated)")});
    // The thread must be gone as soon as the failure is reported, without waiting for stop().
    EXPECT_EQ(threadCount(), threads);

    // What was recorded before is kept for the owner's stop().
    const std::size_t recorded = capture.buffer().size();
    // A failure does not end the session by itself: the capture counts as running until its owner
    // calls stop(), which returns every sample in the buffer.
    EXPECT_TRUE(capture.isRunning());
    EXPECT_EQ(capture.stop().diagnostics.samples, qint64(recorded));
    EXPECT_EQ(threadCount(), threads);
}

TEST_F(AudioCapturePulseTest, WithoutAServerOrASourceTheMicrophoneIsDenied)
{
    RAVLO_REQUIRE_SERVICE("PULSE_SERVER");
    const QString denied =
        QStringLiteral("RAVLO needs microphone access. Grant it in Settings › Privacy & Security › Microphone.");
    // This server runs and accepts clients but has nothing to record from, unlike the first case,
    // where nothing listens at the address. Both must give the same message.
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
        // A refused start leaves nothing to stop, in contrast to a failure during the capture.
        EXPECT_FALSE(capture.isRunning());
        EXPECT_EQ(threadCount(), threads);
        // Still under the case's address, so the permission request has to agree with the refused
        // start.
        EXPECT_FALSE(AudioCapture::requestPermission().result());
    }
}

} // namespace
} // namespace ravlo
