// The capture on the scripted microphone and the manual clock: buffering and its cap, the
// level meter, detector frames and callbacks, trimming, diagnostics, failures, and replay at
// real-time pace on virtual time.

#include "core/audio/AudioCapture.h"

#include "base/tests/LogCapture.h"

#include "audio/fake/FakeMicrophone.h"
#include "clock/fake/ManualClock.h"

#include "Clips.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ravlo {
namespace {

using ravlo::testing::constant;
using ravlo::testing::joined;
using ravlo::testing::voiced;

using namespace std::chrono_literals;
using Diagnostics = AudioCapture::Diagnostics;

constexpr std::size_t kFragment = 1600;

// 0.5 s of silence, 1 s of speech, 1 s of silence.
std::vector<float> speechClip()
{
    return joined({constant(8000, 0), voiced(16000), constant(16000, 0)});
}

class AudioCaptureTest : public ::testing::Test {
protected:
    AudioCaptureTest()
    {
        auto fake = std::make_unique<FakeMicrophone>();
        microphone = fake.get();
        capture = std::make_unique<AudioCapture>(clock, std::move(fake));
        QObject::connect(capture.get(), &AudioCapture::limitReached, [this] { ++limitCalls; });
        QObject::connect(capture.get(), &AudioCapture::speechStarted, [this] { ++speechCalls; });
        QObject::connect(capture.get(), &AudioCapture::silenceDetected, [this] { ++silenceCalls; });
    }

    void startMicrophone()
    {
        const auto error = capture->start();
        ASSERT_FALSE(error.has_value()) << error->errorDescription().toStdString();
    }

    // Records `samples`, pushed in blocks of `size`; the microphone delivers them in whole
    // fragments.
    void record(const std::vector<float> &samples, std::size_t size = kFragment)
    {
        for (std::size_t at = 0; at < samples.size(); at += size)
            microphone->push({samples.begin() + at, samples.begin() + std::min(samples.size(), at + size)});
    }

    ManualClock clock;
    FakeMicrophone *microphone = nullptr;
    std::unique_ptr<AudioCapture> capture;
    int limitCalls = 0;
    int speechCalls = 0;
    int silenceCalls = 0;
};

TEST_F(AudioCaptureTest, StartsTheMicrophoneOnceAndIgnoresASecondStart)
{
    int runningChanges = 0;
    QObject::connect(capture.get(), &AudioCapture::isRunningChanged, capture.get(), [&] { ++runningChanges; });
    startMicrophone();
    EXPECT_TRUE(capture->isRunning());
    EXPECT_FALSE(capture->isReplaying());
    EXPECT_EQ(capture->start(), std::nullopt);
    EXPECT_EQ(microphone->startCount(), 1);
    EXPECT_EQ(microphone->authorisationQueries(), 1);
    EXPECT_EQ(runningChanges, 1);
}

TEST_F(AudioCaptureTest, AnUnauthorisedMicrophoneChangesNothing)
{
    startMicrophone();
    record(constant(kFragment, 0.5f));
    capture->stop();
    const QList<float> levels = capture->levels();

    microphone->setAuthorised(false);
    const auto error = capture->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), AudioCapture::CaptureError::Kind::microphoneDenied);
    EXPECT_EQ(
        error->errorDescription(),
        QStringLiteral("No microphone could be opened: the sound server does not answer or has no input device."));
    EXPECT_FALSE(capture->isRunning());
    EXPECT_EQ(capture->levels(), levels);
    EXPECT_EQ(microphone->startCount(), 1);
}

TEST_F(AudioCaptureTest, AFailedStartGivesTheReasonAndStaysStopped)
{
    startMicrophone();
    record(constant(kFragment, 0.5f));
    capture->stop();

    microphone->failStarts(QStringLiteral("no input device"));
    const testing::LogCapture log;
    const auto error = capture->start();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), AudioCapture::CaptureError::Kind::engineFailed);
    EXPECT_EQ(error->errorDescription(), QStringLiteral("Could not start the microphone: no input device"));
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{"Could not start the microphone: no input device"});
    EXPECT_FALSE(capture->isRunning());
    EXPECT_EQ(capture->levels(), QList<float>(28, 0.0f)); // reset before the microphone was asked
    EXPECT_EQ(capture->stop().diagnostics, Diagnostics());
}

TEST_F(AudioCaptureTest, StopsStoringAtTheCapAndGoesOnAnalysing)
{
    startMicrophone();
    int limitChanges = 0;
    QObject::connect(capture.get(), &AudioCapture::reachedLimitChanged, capture.get(), [&] { ++limitChanges; });
    for (int i = 0; i < 2999; ++i) // 299.9 s
        microphone->push(constant(kFragment, 0));
    EXPECT_FALSE(capture->reachedLimit());
    EXPECT_EQ(limitCalls, 0);

    microphone->push(constant(2 * kFragment, 0.5f)); // two fragments: the first fits
    EXPECT_EQ(capture->buffer().size(), AudioCapture::kSampleCap);
    EXPECT_TRUE(capture->reachedLimit());
    EXPECT_EQ(limitCalls, 1);
    EXPECT_EQ(capture->buffer().back(), 0.5f);

    const float level = capture->level();
    microphone->push(constant(kFragment, 0)); // past the cap: dropped, yet metered and analysed
    EXPECT_EQ(capture->buffer().size(), AudioCapture::kSampleCap);
    EXPECT_EQ(limitCalls, 1);
    EXPECT_EQ(limitChanges, 1);
    EXPECT_LT(capture->level(), level);

    const AudioCapture::Capture result = capture->stop();
    EXPECT_EQ(result.diagnostics.samples, 4'800'000);
    EXPECT_EQ(result.diagnostics.seconds, 300.0);
    EXPECT_EQ(result.diagnostics.framesAnalysed, (2999 * 1600 + 3200 + 1600) / 160);
    EXPECT_TRUE(capture->buffer().empty());
}

TEST_F(AudioCaptureTest, ACallbackMayStopTheCapture)
{
    startMicrophone();
    AudioCapture::Capture stopped;
    QObject::connect(capture.get(), &AudioCapture::limitReached, [&] { stopped = capture->stop(); });
    for (int i = 0; i < 3000; ++i)
        microphone->push(constant(kFragment, 0.5f));
    EXPECT_FALSE(capture->isRunning());
    EXPECT_EQ(stopped.diagnostics.samples, 4'800'000);
    EXPECT_EQ(capture->level(), 0.0f); // the rest of the block was not metered after the stop
    EXPECT_EQ(microphone->stopCount(), 1);
}

TEST_F(AudioCaptureTest, TheLevelRisesQuicklyFallsSlowlyAndKeeps28Values)
{
    startMicrophone();
    int levelChanges = 0;
    QObject::connect(capture.get(), &AudioCapture::levelChanged, capture.get(), [&] { ++levelChanges; });
    microphone->push(constant(kFragment, 0)); // silence at level 0 changes nothing
    EXPECT_EQ(levelChanges, 0);
    EXPECT_EQ(capture->levels(), QList<float>(28, 0.0f));

    struct Step {
        float peak; // the one non-zero sample of the block
        float level;
    };
    const std::vector<Step> steps{
        {1.0f, 0.55f},     // full scale: target 1, 55 % of the way
        {0.0f, 0.462f},    // silence: 16 % of the way down
        {-1.0f, 0.7579f},  // the magnitude counts
        {0.1f, 0.712926f}, // target (0.32)^0.65 = 0.4768, below the level: falls
        {0.5f, 0.870817f}, // 1.6^0.65 is capped at 1
        {0.0f, 0.731486f},
    };
    QList<float> expectedLevels(28, 0.0f);
    for (const Step &step : steps) {
        SCOPED_TRACE(step.peak);
        std::vector<float> block = constant(kFragment, 0);
        block[700] = step.peak;
        microphone->push(block);
        EXPECT_NEAR(capture->level(), step.level, 1e-5);
        expectedLevels.removeFirst();
        expectedLevels.append(capture->level());
        EXPECT_EQ(capture->levels(), expectedLevels);
    }
    EXPECT_EQ(levelChanges, int(steps.size()));

    capture->stop();
    EXPECT_EQ(capture->level(), 0.0f);
    EXPECT_EQ(capture->levels(), expectedLevels); // kept until the next start
    startMicrophone();
    EXPECT_EQ(capture->levels(), QList<float>(28, 0.0f));
}

TEST_F(AudioCaptureTest, TheDurationFollowsTheClock)
{
    startMicrophone();
    clock.advance(250ms);
    microphone->push(constant(kFragment, 0));
    EXPECT_DOUBLE_EQ(capture->duration(), 0.25);
    clock.advance(1s);
    microphone->push(constant(kFragment / 2, 0)); // half a fragment is not delivered yet
    EXPECT_DOUBLE_EQ(capture->duration(), 0.25);
    EXPECT_EQ(capture->buffer().size(), kFragment);
    capture->stop();
    EXPECT_EQ(capture->duration(), 0.0);
}

TEST_F(AudioCaptureTest, FeedsTheDetectorTheTenFramesOfEachFragment)
{
    startMicrophone();
    record(constant(5000, 0.01f), 1000);
    EXPECT_EQ(capture->vad().framesAnalysed(), 30); // three fragments; 200 samples wait in the microphone
    record(constant(1400, 0.01f));
    EXPECT_EQ(capture->vad().framesAnalysed(), 40);
}

TEST_F(AudioCaptureTest, SpeechRaisesTheCallbacksAndTheDiagnosticsDescribeTheWholeClip)
{
    const std::vector<float> clip = speechClip();
    startMicrophone();
    record(clip);
    EXPECT_EQ(speechCalls, 1);
    EXPECT_EQ(silenceCalls, 2); // the blocks ending at 2.4 s and 2.5 s, 0.85 s after the speech

    const AudioCapture::Capture result = capture->stop();
    Diagnostics expected;
    expected.samples = 40000;
    expected.seconds = 2.5;
    expected.peakDb = capture->vad().peakDb();
    expected.speechSeconds = capture->vad().speechSeconds();
    expected.framesAnalysed = 250;
    expected.detectedSpeech = true;
    EXPECT_EQ(result.diagnostics, expected);
    EXPECT_EQ(capture->lastCapture(), expected);
    EXPECT_NEAR(expected.peakDb, 20 * std::log10(0.3 / std::sqrt(2.0)), 0.01);
    EXPECT_NEAR(expected.speechSeconds, 0.95, 1e-9); // onset after 6 frames
    // The speech (samples 8000 ..< 24000) with 0.12 s on either side.
    EXPECT_EQ(result.audio, std::vector<float>(clip.begin() + 6080, clip.begin() + 25920));
}

// Speech that runs to the release: its last samples, which fill no fragment, are the
// microphone's rest at the stop, and the capture keeps them, analysed, to the last one.
TEST_F(AudioCaptureTest, StopKeepsTheSpeechUpToTheRelease)
{
    const std::vector<float> clip = joined({constant(8000, 0), voiced(9000)}); // 10.625 fragments
    startMicrophone();
    record(clip, 777);
    EXPECT_EQ(capture->buffer().size(), 16000u);

    const AudioCapture::Capture result = capture->stop();
    EXPECT_EQ(result.diagnostics.samples, 17000);
    EXPECT_EQ(result.diagnostics.framesAnalysed, 106); // the last 40 samples fill no frame
    EXPECT_EQ(microphone->stopCount(), 1);
    EXPECT_EQ(result.audio, std::vector<float>(clip.begin() + 6080, clip.end()));
}

TEST_F(AudioCaptureTest, StopRightAfterStartIsReleasedTooQuickly)
{
    startMicrophone();
    const AudioCapture::Capture result = capture->stop();
    EXPECT_TRUE(result.audio.empty());
    Diagnostics expected;
    expected.rejection = QStringLiteral("released too quickly");
    EXPECT_EQ(result.diagnostics, expected);
    EXPECT_EQ(capture->lastCapture(), expected);
    EXPECT_EQ(microphone->stopCount(), 1);

    // Stopping again: nothing runs; empty diagnostics, the last capture's kept.
    const AudioCapture::Capture again = capture->stop();
    EXPECT_TRUE(again.audio.empty());
    EXPECT_EQ(again.diagnostics, Diagnostics());
    EXPECT_EQ(capture->lastCapture(), expected);
}

TEST(AudioCaptureTrim, KeepsTheLoudPartWithItsMargins)
{
    struct Case {
        const char *name;
        std::size_t samples;
        std::vector<std::pair<std::size_t, float>> loudFrames; // frame index, amplitude
        std::size_t tail;                                      // samples past the last whole frame, at 1.0
        std::size_t begin, end;                                // the expected cut
    };
    const float justAbove = std::sqrt(0.004f) * 1.01f;
    const float justBelow = std::sqrt(0.004f) * 0.99f;
    const std::vector<Case> cases{
        {"640 samples stay", 640, {{3, 1.0f}}, 0, 0, 640},
        {"all silent stays", 48000, {}, 0, 0, 48000},
        {"frame 50 of 300", 48000, {{50, 1.0f}}, 0, 6080, 10080},
        {"loud at both ends stays", 48000, {{0, 1.0f}, {299, 1.0f}}, 0, 0, 48000},
        {"the margin stops at the start", 48000, {{2, 1.0f}}, 0, 0, 2400},
        {"the margin stops at the end", 48000, {{298, 1.0f}}, 0, 45760, 48000},
        {"just above the threshold counts", 48000, {{50, 1.0f}, {100, justAbove}, {200, justBelow}}, 0, 6080, 18080},
        {"a partial last frame is ignored", 4160, {{0, 0.5f}}, 100, 0, 2080},
        {"641 samples: 4 frames, the partial one ignored", 640, {}, 1, 0, 641},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> samples(c.samples + c.tail, 0.0f);
        for (const auto &[frame, amplitude] : c.loudFrames)
            std::fill_n(samples.begin() + frame * 160, 160, amplitude);
        std::fill(samples.begin() + c.samples, samples.end(), 1.0f);
        const std::vector<float> trimmed = AudioCapture::trim(samples);
        EXPECT_EQ(trimmed, std::vector<float>(samples.begin() + c.begin, samples.begin() + c.end));
    }
}

TEST_F(AudioCaptureTest, AMicrophoneThatStopsReportsItAndKeepsWhatWasRecorded)
{
    std::vector<QString> messages;
    QObject::connect(capture.get(), &AudioCapture::failed, capture.get(),
                     [&](const QString &message) { messages.push_back(message); });
    startMicrophone();
    record(constant(3 * kFragment, 0.5f));
    const testing::LogCapture log;
    microphone->fail(QStringLiteral("the sound server closed the connection (Connection terminated)"));
    EXPECT_EQ(messages,
              std::vector<QString>{QStringLiteral(
                  "Could not start the microphone: the sound server closed the connection (Connection terminated)")});
    EXPECT_EQ(log.appWarnings(),
              std::vector<std::string>{
                  "The microphone stopped: the sound server closed the connection (Connection terminated)"});
    EXPECT_TRUE(capture->isRunning()); // until the owner stops it
    const AudioCapture::Capture result = capture->stop();
    EXPECT_EQ(result.audio, constant(3 * kFragment, 0.5f));
    EXPECT_EQ(result.diagnostics.samples, 4800);
}

TEST_F(AudioCaptureTest, PermissionIsAskedOfTheBackend)
{
    qputenv("RAVLO_AUDIO_BACKEND", "fake");
    EXPECT_TRUE(AudioCapture::requestPermission().result()); // the fake authorises by default
    qunsetenv("RAVLO_AUDIO_BACKEND");
}

// Replay: what the buffer holds at each moment of virtual time after start().
TEST_F(AudioCaptureTest, ReplayDeliversAtRealTimePace)
{
    struct Case {
        const char *name;
        std::size_t samples;
        std::vector<std::pair<std::chrono::milliseconds, std::size_t>> buffered; // time since start, samples
    };
    const std::vector<Case> cases{
        {"one second in ten chunks",
         16000,
         {{0ms, 1600}, {99ms, 1600}, {100ms, 3200}, {450ms, 8000}, {899ms, 14400}, {900ms, 16000}, {5s, 16000}}},
        {"a last chunk of one sample", 16001, {{900ms, 16000}, {999ms, 16000}, {1000ms, 16001}}},
        {"shorter than a chunk", 800, {{0ms, 800}, {1s, 800}}},
        {"an empty recording", 0, {{0ms, 0}, {1s, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        microphone->setAuthorised(false); // a replay needs no microphone
        std::vector<float> samples(c.samples);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.25f + float(i % 100) / 400.0f;
        capture->setReplay(samples);
        startMicrophone();
        EXPECT_TRUE(capture->isReplaying());
        EXPECT_FALSE(capture->replay().has_value()); // consumed
        std::chrono::milliseconds elapsed{0};
        for (const auto &[at, count] : c.buffered) {
            clock.advance(at - elapsed);
            elapsed = at;
            EXPECT_EQ(capture->buffer().size(), count) << at.count() << " ms";
        }
        EXPECT_TRUE(capture->isRunning()); // a finished replay runs until stopped
        EXPECT_EQ(clock.activeTimerCount(), 0);
        const AudioCapture::Capture result = capture->stop();
        EXPECT_EQ(result.diagnostics.samples, qint64(c.samples));
        EXPECT_EQ(microphone->authorisationQueries(), 0);
        EXPECT_EQ(microphone->startCount(), 0);
    }
}

// Each chunk is due at the replay's start plus the audio delivered before it, not a chunk's
// length after the previous delivery: a delivery that takes 250 ms is caught up at once.
TEST_F(AudioCaptureTest, ReplayKeepsItsPaceWhenADeliveryIsSlow)
{
    int deliveries = 0;
    QObject::connect(capture.get(), &AudioCapture::levelsChanged, capture.get(), [&] {
        if (++deliveries == 1)
            clock.advance(250ms); // the first delivery is slow
    });
    capture->setReplay(constant(16000, 0.5f));
    startMicrophone();
    clock.advance(260ms);
    EXPECT_EQ(capture->buffer().size(), 3 * kFragment); // the chunks due at 100 ms and 200 ms came at 250 ms
    clock.advance(39ms);
    EXPECT_EQ(capture->buffer().size(), 3 * kFragment);
    clock.advance(1ms);
    EXPECT_EQ(capture->buffer().size(), 4 * kFragment); // on time again at 300 ms
    clock.advance(600ms);
    EXPECT_EQ(capture->buffer().size(), 16000u);
}

TEST_F(AudioCaptureTest, StoppingAReplayMidwayReturnsWhatWasDelivered)
{
    const std::vector<float> samples = constant(16000, 0.5f);
    capture->setReplay(samples);
    startMicrophone();
    clock.advance(450ms);
    const AudioCapture::Capture result = capture->stop();
    EXPECT_EQ(result.audio, constant(8000, 0.5f));
    EXPECT_FALSE(capture->isReplaying());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    clock.advance(1s);
    EXPECT_TRUE(capture->buffer().empty());

    // The replay was consumed: the next start records the microphone.
    startMicrophone();
    EXPECT_EQ(microphone->startCount(), 1);
    EXPECT_FALSE(capture->isReplaying());
}

TEST_F(AudioCaptureTest, AReplayStoppedByACallbackSchedulesNothingMore)
{
    QObject::connect(capture.get(), &AudioCapture::speechStarted, [this] { capture->stop(); });
    capture->setReplay(speechClip());
    startMicrophone();
    clock.advance(3s);
    EXPECT_FALSE(capture->isRunning());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    EXPECT_EQ(capture->lastCapture().samples, 9600); // speech began in the chunk ending at 0.6 s
}

} // namespace
} // namespace ravlo
