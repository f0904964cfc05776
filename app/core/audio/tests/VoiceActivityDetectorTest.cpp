/*
 * Feeds hand-made frames of known level and zero-crossing rate to a fresh voice-activity detector
 * and checks what it concludes after a given sequence. Frame builders turn decibels into samples,
 * small helpers repeat a frame or bring a detector into speech, and table-driven tests run one
 * detector per row so that no state leaks between cases. Order matters within a case, because a
 * frame can move the noise floor, the run of speech frames and the silence count that later frames
 * are judged by. The last test turns the accumulated peak and speech time into the reason for
 * rejecting a clip.
 */
#include "core/audio/VoiceActivityDetector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace ravlo;

namespace {

// At 16 kHz this is 10 ms, the step in which speech time and silence are counted: each frame
// counted as speech adds 0.01 s.
constexpr std::size_t kFrameSamples = 160;

// Inverts level = 20 · log10(rms): -20 dB gives 0.1 and -45 dB about 0.0056. The cast to float
// rounds, so a frame placed exactly on a threshold could fall on either side of it; the threshold
// cases keep 0.001 dB away.
float amplitudeFor(double levelDb)
{
    return static_cast<float>(std::pow(10.0, levelDb / 20.0));
}

// Every sample +a: rms a (so the level is exactly levelDb), no zero crossings.
std::vector<float> steadyFrame(double levelDb, std::size_t samples = kFrameSamples)
{
    return std::vector<float>(samples, amplitudeFor(levelDb));
}

// +a, -a, +a, ...: rms a, a zero-crossing rate of 1.
std::vector<float> alternatingFrame(double levelDb)
{
    std::vector<float> frame = steadyFrame(levelDb);
    // Flipping the odd samples makes each of the 159 neighbouring pairs change sign while the
    // squares, and so the level, stay as they were.
    for (std::size_t i = 1; i < frame.size(); i += 2)
        frame[i] = -frame[i];
    return frame;
}

// `samples` values of magnitude a whose sign changes exactly `crossings` times.
std::vector<float> frameWithCrossings(double levelDb, std::size_t samples, std::size_t crossings)
{
    std::vector<float> frame = steadyFrame(levelDb, samples);
    // The flips are packed into the first pairs and the sign then holds. With 21 samples and 8
    // crossings, pairs 1 to 8 flip and the remaining 12 do not, a rate of 8 / 20 = 0.40.
    // `crossings` has to stay below `samples`, as there is one pair fewer than samples.
    for (std::size_t i = 1; i < samples; ++i)
        frame[i] = i <= crossings ? -frame[i - 1] : frame[i - 1];
    return frame;
}

const std::vector<float> kSilentFrame(kFrameSamples, 0.0f);
// At -20 dB this clears the ordinary and the strong thresholds of a default detector, so it counts
// as speech at any noise floor the tests reach.
const std::vector<float> kLoudFrame = steadyFrame(-20);

enum class Shape { Steady, Alternating };

std::vector<float> frameOf(Shape shape, double levelDb)
{
    return shape == Shape::Steady ? steadyFrame(levelDb) : alternatingFrame(levelDb);
}

void feed(VoiceActivityDetector &detector, const std::vector<float> &frame, int count)
{
    for (int i = 0; i < count; ++i)
        detector.process(frame);
}

// A detector that has spoken for `speechFrames` loud frames in a row.
VoiceActivityDetector detectorAfterSpeech(int speechFrames)
{
    // Speech frames do not move the noise floor, so the detector comes back with its floor still
    // at -60 dB. Below six frames it has not entered speech; from six on it has counted
    // (speechFrames - 5) × 0.01 s.
    VoiceActivityDetector detector;
    feed(detector, kLoudFrame, speechFrames);
    return detector;
}

} // namespace

TEST(VoiceActivityDetector, StartsWithTheApplicationsThresholds)
{
    const VoiceActivityDetector detector;
    const VoiceActivityDetector::Configuration &c = detector.configuration();
    EXPECT_EQ(c.speechMarginDb, 9.0f);
    EXPECT_EQ(c.onsetFrames, 6);
    EXPECT_EQ(c.hangoverSeconds, 0.85);
    EXPECT_EQ(c.absoluteFloorDb, -55.0f);
    EXPECT_EQ(c.maxFlatness, 0.45f);
    // Twice the 9 dB margin: a frame with many zero crossings must lie 18 dB above the noise
    // floor, and also 15 dB above the absolute floor, to count as speech.
    EXPECT_EQ(c.strongMarginMultiplier, 2.0f);
    EXPECT_EQ(c.strongAbsoluteMarginDb, 15.0f);
    EXPECT_EQ(c.minimumNoiseFloorDb, -70.0f);
    EXPECT_EQ(detector.noiseFloorDb(), -60.0f);
    EXPECT_EQ(detector.peakDb(), -100.0f);
    EXPECT_EQ(detector.framesAnalysed(), 0);
    EXPECT_FALSE(detector.isSpeaking());
    EXPECT_FALSE(detector.hasEverSpoken());
    EXPECT_EQ(detector.speechSeconds(), 0.0);
}

// Six identical frames enter speech exactly when the frame counts as speech (a frame that does
// not only moves the floor away from it), so hasEverSpoken tells the per-frame decision.
TEST(VoiceActivityDetector, LevelThresholds)
{
    struct Case {
        const char *name;
        int silentFramesFirst; // each lowers the floor: 1 -> -66.4 dB, 2 or more -> -70 dB
        Shape shape;
        double levelDb;
        bool speech;
        VoiceActivityDetector::Configuration configuration = {};
    };
    VoiceActivityDetector::Configuration lowAbsoluteMargin;
    lowAbsoluteMargin.strongAbsoluteMarginDb = 5; // -50 dB, so the strong margin (-42 dB) decides
    // A frame must clear both floor + 9 dB and -55 dB. From -60 dB the first is -51 dB and
    // decides; one silent frame lowers it to -57.4 dB, so -55 dB decides; after two it is -61 dB,
    // and -60.5 dB still fails on the absolute floor. Alternating frames must also clear both
    // strong limits, -42 dB and -40 dB by default.
    const std::vector<Case> cases{
        {"just below floor + margin", 0, Shape::Steady, -51.001, false},
        {"just above floor + margin", 0, Shape::Steady, -50.999, true},
        {"below the absolute floor with a low noise floor", 1, Shape::Steady, -55.001, false},
        {"above the absolute floor with a low noise floor", 1, Shape::Steady, -54.999, true},
        {"floor + margin with a low noise floor", 2, Shape::Steady, -60.5, false},
        {"flat and loud, not above -40 dB", 0, Shape::Alternating, -40.001, false},
        {"flat and above -40 dB", 0, Shape::Alternating, -39.999, true},
        {"flat and just below floor + 18", 0, Shape::Alternating, -42.001, false, lowAbsoluteMargin},
        {"flat and just above floor + 18", 0, Shape::Alternating, -41.999, true, lowAbsoluteMargin},
        {"flat, loud but not strong", 0, Shape::Alternating, -45, false},
        {"flat and quiet", 0, Shape::Alternating, -70, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceActivityDetector detector(c.configuration);
        // The silence has to come first: it lowers the noise floor that the six frames under test
        // are then measured against.
        feed(detector, kSilentFrame, c.silentFramesFirst);
        feed(detector, frameOf(c.shape, c.levelDb), 6);
        EXPECT_EQ(detector.hasEverSpoken(), c.speech);
        EXPECT_EQ(detector.isSpeaking(), c.speech);
        // The sixth frame enters speech and is the first one counted; the five before it add no
        // speech time.
        EXPECT_NEAR(detector.speechSeconds(), c.speech ? 0.01 : 0.0, 1e-12);
    }
}

TEST(VoiceActivityDetector, ZeroCrossingRate)
{
    struct Case {
        const char *name;
        std::vector<float> frame;
        bool speech;
    };
    // -45 dB lies above the ordinary limit of -51 dB and below the strong one of -40 dB.
    const float a = amplitudeFor(-45); // loud, not strong: only a low crossing rate makes speech
    std::vector<float> zeroThenNegative(kFrameSamples, -a);
    std::vector<float> zeroThenPositive(kFrameSamples, a);
    for (std::size_t i = 0; i < kFrameSamples; i += 2) {
        zeroThenNegative[i] = 0; // 0, -a, 0, -a: a 0 counts as positive, so every pair crosses
        zeroThenPositive[i] = 0; // 0, +a, 0, +a: no crossing
    }
    // The limit of 0.45 is exclusive, so 8 of 20 pairs pass and 9 of 20 do not. A single sample
    // has no pair to compare and is judged as having no crossings.
    const std::vector<Case> cases{
        {"rate 0.40 (8 of 20 pairs)", frameWithCrossings(-45, 21, 8), true},
        {"rate 0.45 is not below the limit", frameWithCrossings(-45, 21, 9), false},
        {"rate 1", alternatingFrame(-45), false},
        {"zero and negative samples cross", zeroThenNegative, false},
        {"zero and positive samples do not", zeroThenPositive, true},
        {"one sample", {a}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceActivityDetector detector;
        feed(detector, c.frame, 6);
        EXPECT_EQ(detector.hasEverSpoken(), c.speech);
    }
}

TEST(VoiceActivityDetector, OnsetNeedsSixSpeechFramesInARow)
{
    struct Case {
        int speechFrames;
        bool spoken;
        double speechSeconds;
    };
    // The count starts at the sixth frame and is not backdated: 105 frames give 100 × 0.01 = 1 s,
    // and five give nothing.
    const std::vector<Case> cases{{1, false, 0}, {5, false, 0}, {6, true, 0.01}, {7, true, 0.02}, {105, true, 1.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speechFrames);
        VoiceActivityDetector detector = detectorAfterSpeech(c.speechFrames);
        // One silent frame ends the speech but is far from the 0.85 s of hangover, so no silence
        // is reported yet. What was spoken stays recorded.
        EXPECT_FALSE(detector.process(kSilentFrame));
        EXPECT_EQ(detector.hasEverSpoken(), c.spoken);
        EXPECT_FALSE(detector.isSpeaking());
        EXPECT_NEAR(detector.speechSeconds(), c.speechSeconds, 1e-9);
    }
}

TEST(VoiceActivityDetector, OneNonSpeechFrameEndsSpeechUntilTheNextOnset)
{
    VoiceActivityDetector detector = detectorAfterSpeech(10); // 5 frames counted
    EXPECT_TRUE(detector.isSpeaking());
    EXPECT_FALSE(detector.process(kSilentFrame));
    EXPECT_FALSE(detector.isSpeaking());
    // Five frames are again one short of an onset: the earlier run of ten does not carry over the
    // gap, and the speech time stays at 0.05 s.
    feed(detector, kLoudFrame, 5);
    EXPECT_FALSE(detector.isSpeaking());
    EXPECT_NEAR(detector.speechSeconds(), 0.05, 1e-9);
    feed(detector, kLoudFrame, 5); // the 6th frame of the new run enters speech again
    EXPECT_TRUE(detector.isSpeaking());
    EXPECT_NEAR(detector.speechSeconds(), 0.10, 1e-9);
}

TEST(VoiceActivityDetector, SilenceIsReportedFromThe85thFrameAfterSpeech)
{
    VoiceActivityDetector detector = detectorAfterSpeech(6);
    // 0.85 s of hangover at 0.01 s per frame makes 85 frames; the first 84 must not report.
    for (int frame = 1; frame <= 84; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_FALSE(detector.process(kSilentFrame));
    }
    EXPECT_TRUE(detector.process(kSilentFrame));
    // The report is a state, not a single event: it repeats for as long as the silence lasts, so a
    // caller can see it more than once.
    EXPECT_TRUE(detector.process(kSilentFrame));
    // A single speech frame restarts the silence count, even though it is too short a run to enter
    // speech again.
    EXPECT_FALSE(detector.process(kLoudFrame));
    EXPECT_FALSE(detector.process(kSilentFrame)); // a new hangover has begun
}

TEST(VoiceActivityDetector, NoSilenceIsReportedBeforeTheFirstSpeech)
{
    // One frame short of an onset, so nothing was spoken and even 2 s of silence has no speech to
    // follow.
    VoiceActivityDetector detector = detectorAfterSpeech(5);
    for (int frame = 1; frame <= 200; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_FALSE(detector.process(kSilentFrame));
    }
}

TEST(VoiceActivityDetector, NoiseFloorAdaptation)
{
    struct Case {
        const char *name;
        std::vector<std::vector<float>> frames;
        float floorDb;
    };
    // A silent frame measures -140 dB: -60 + 0.08 × (-80) = -66.4. A second would give about -72.3
    // and is held at -70. Upwards the step is far smaller: -60 + 0.002 × 10 = -59.98. That row
    // needs the alternating shape, because a steady frame at -50 dB would count as speech and
    // leave the floor alone.
    const std::vector<Case> cases{
        {"silence falls by 8 % of the gap", {kSilentFrame}, -66.4f},
        {"never below -70 dB", {kSilentFrame, kSilentFrame}, -70.0f},
        {"rises by 0.2 % of the gap", {alternatingFrame(-50)}, -59.98f},
        {"falls from a quieter frame", {steadyFrame(-80)}, -61.6f},
        {"speech frames leave it", {kLoudFrame, kLoudFrame}, -60.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceActivityDetector detector;
        for (const std::vector<float> &frame : c.frames)
            detector.process(frame);
        EXPECT_NEAR(detector.noiseFloorDb(), c.floorDb, 1e-4);
    }
}

TEST(VoiceActivityDetector, NoiseFloorStaysDuringTheHangover)
{
    VoiceActivityDetector detector = detectorAfterSpeech(6);
    // The 85th frame completes the hangover, but it is judged by the 84 frames before it and so
    // still leaves the floor alone. The 86th is the first to move it, by the usual 8 % of the gap.
    feed(detector, kSilentFrame, 85);
    EXPECT_EQ(detector.noiseFloorDb(), -60.0f); // the 85 frames of the hangover
    detector.process(kSilentFrame);
    EXPECT_NEAR(detector.noiseFloorDb(), -66.4f, 1e-4); // the silence before it reached 0.85 s
}

TEST(VoiceActivityDetector, LevelsAndFrameCount)
{
    VoiceActivityDetector detector;
    // An empty frame is ignored: it is not counted and does not move the floor, as a frame taken
    // for silence would.
    EXPECT_FALSE(detector.process(std::span<const float>()));
    EXPECT_EQ(detector.framesAnalysed(), 0);
    EXPECT_EQ(detector.noiseFloorDb(), -60.0f);

    detector.process(kSilentFrame); // -140 dB: below the starting peak
    EXPECT_EQ(detector.peakDb(), -100.0f);
    detector.process(alternatingFrame(-30));
    // Quieter than the frame before it, so the peak must hold at -30 dB rather than follow the
    // latest level.
    detector.process(steadyFrame(-45));
    EXPECT_NEAR(detector.peakDb(), -30.0f, 1e-4);
    EXPECT_EQ(detector.framesAnalysed(), 3);
}

TEST(VoiceActivityDetector, ResetReturnsToTheStartingValues)
{
    VoiceActivityDetector detector;
    feed(detector, kSilentFrame, 3);
    feed(detector, kLoudFrame, 20);
    feed(detector, kSilentFrame, 3);
    detector.reset();
    EXPECT_EQ(detector.noiseFloorDb(), -60.0f);
    EXPECT_EQ(detector.peakDb(), -100.0f);
    EXPECT_EQ(detector.framesAnalysed(), 0);
    EXPECT_FALSE(detector.isSpeaking());
    EXPECT_FALSE(detector.hasEverSpoken());
    EXPECT_EQ(detector.speechSeconds(), 0.0);
    // The speech run and the silence count start again too.
    feed(detector, kLoudFrame, 5);
    EXPECT_FALSE(detector.hasEverSpoken());
    // The sixth frame enters speech; without it the silence below would never be reported.
    feed(detector, kLoudFrame, 1);
    for (int frame = 1; frame <= 84; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_FALSE(detector.process(kSilentFrame));
    }
    EXPECT_TRUE(detector.process(kSilentFrame));
}

TEST(VoiceActivityDetector, RejectionReasons)
{
    struct Case {
        const char *name;
        std::vector<float> quietFrame; // one non-speech frame fed first (empty: none)
        int speechFrames;              // speech seconds = (frames - 5) × 0.01 when at least 6
        double totalSeconds;
        std::optional<std::string> reason;
    };
    // The checks run in order. Under 0.25 s the clip is too quick, whatever it holds. Without an
    // onset, the peak decides between no sound and noise at -50 dB. From 6 s on, 1 s of speech is
    // enough whatever its share; shorter clips need 0.45 s and a quarter of their length. So 0.99
    // s fails as too short in 6 s, but as mostly silence in 5.99 s. The percentage is cut, not
    // rounded: 0.45 / 1.81 = 24.9 % reads 24%.
    const std::vector<Case> cases{
        {"fresh detector, no time", {}, 0, 0, "released too quickly"},
        {"released before 0.25 s, even with speech", {}, 105, 0.249, "released too quickly"},
        {"fresh detector, 2 s", {}, 0, 2, "no sound reached the microphone"},
        {"never spoke, peak -60 dB", alternatingFrame(-60), 0, 2, "no sound reached the microphone"},
        {"never spoke, peak just below -50 dB", alternatingFrame(-50.001), 0, 2, "no sound reached the microphone"},
        {"never spoke, peak just above -50 dB", alternatingFrame(-49.999), 0, 2, "heard only background noise"},
        {"never spoke, peak -45 dB", alternatingFrame(-45), 0, 2, "heard only background noise"},
        {"five speech frames are no speech", {}, 5, 2, "heard only background noise"},
        {"long clip, 0.8 s", {}, 85, 10, "too short, only 0.80s of speech"},
        {"long clip, 1.2 s (12 %)", {}, 125, 10, std::nullopt},
        {"long clip from 6 s, 0.99 s", {}, 104, 6, "too short, only 0.99s of speech"},
        {"long clip from 6 s, 1 s", {}, 105, 6, std::nullopt},
        {"very long clip, 1 s", {}, 105, 100, std::nullopt},
        {"short clip, 0.99 s of 5.99 s", {}, 104, 5.99, "mostly silence, 16% of the clip was speech"},
        {"4 s clip, 0.6 s", {}, 65, 4, "mostly silence, 15% of the clip was speech"},
        {"4 s clip, 1 s", {}, 105, 4, std::nullopt},
        {"0.3 s of speech", {}, 35, 1, "too short, only 0.30s of speech"},
        {"0.44 s of speech", {}, 49, 1, "too short, only 0.44s of speech"},
        {"0.45 s of speech, a quarter of the clip", {}, 50, 1.8, std::nullopt},
        {"0.45 s of speech, under a quarter", {}, 50, 1.81, "mostly silence, 24% of the clip was speech"},
        {"0.45 s of speech in a 0.25 s clip", {}, 50, 0.25, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VoiceActivityDetector detector;
        if (!c.quietFrame.empty())
            detector.process(c.quietFrame);
        // The loud frames raise the peak to -20 dB, which is why five of them, too few for an
        // onset, still read as background noise and not as a dead microphone.
        feed(detector, kLoudFrame, c.speechFrames);
        // The clip's length is passed in separately and need not match the frames fed: 50 frames
        // are judged against 0.25 s in the last row, a share above 100 % that is accepted.
        EXPECT_EQ(detector.rejectionReason(c.totalSeconds), c.reason);
    }
}
