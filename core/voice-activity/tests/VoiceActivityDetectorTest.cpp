// lumo::VoiceActivityDetector over scripted chunk probabilities: tables of probability sequences
// and the segments they give (opening on the averaged probability, the look-behind, closing on
// silence, the length cap as designed, the model turned off), and the run's lifecycle (stop
// versus deactivate, flush, pending audio, start() keeping earlier probabilities, resampling and
// refused rates).

#include "voice_activity_detector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kHop = 512;

// A detector whose chunk probabilities come from a script (0 once it runs out); it counts the
// chunks it was asked about.
class ScriptedDetector : public lumo::VoiceActivityDetector {
public:
    ScriptedDetector(float threshold, int32_t window_size, uint64_t look_behind, uint64_t max_segment_samples,
                     std::vector<float> script)
        : VoiceActivityDetector(threshold, window_size, static_cast<int32_t>(kHop), look_behind, max_segment_samples),
          script_(std::move(script))
    {}
    size_t asked = 0;

protected:
    float chunk_probability(const std::vector<float> &chunk) override
    {
        EXPECT_EQ(chunk.size(), kHop);
        const float p = asked < script_.size() ? script_[asked] : 0.0f;
        ++asked;
        return p;
    }

private:
    std::vector<float> script_;
};

// `chunks` chunks of audio, every sample of chunk k (counted from 1 within the call, plus
// `first - 1`) holding the value k: segment audio tells which chunks it holds.
std::vector<float> numbered_chunks(size_t chunks, size_t first = 1)
{
    std::vector<float> audio;
    audio.reserve(chunks * kHop);
    for (size_t k = 0; k < chunks; ++k)
        audio.insert(audio.end(), kHop, static_cast<float>(first + k));
    return audio;
}

std::vector<float> repeat(size_t count, float value)
{
    return std::vector<float>(count, value);
}

std::vector<float> concat(std::vector<float> a, const std::vector<float> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct ExpectedSegment {
    float start_time;
    float end_time;
    bool is_complete;
    size_t samples;
    float first_chunk; // the chunk number of the segment's first sample
};

struct Settings {
    float threshold = 0.5f;
    int32_t window_size = 16;
    uint64_t look_behind = 8192;
    uint64_t max_segment_samples = 240000;
};

struct TableCase {
    const char *name;
    Settings settings;
    std::vector<float> probabilities; // one chunk each, all fed in one call
    std::vector<ExpectedSegment> segments;
    bool voice_active;
};

class DetectorTable : public testing::TestWithParam<TableCase> {};

TEST_P(DetectorTable, GivesTheSegments)
{
    const TableCase &c = GetParam();
    ScriptedDetector detector(c.settings.threshold, c.settings.window_size, c.settings.look_behind,
                              c.settings.max_segment_samples, c.probabilities);
    detector.start();
    const auto audio = numbered_chunks(c.probabilities.size());
    detector.process_audio(audio.data(), audio.size(), 16000);

    EXPECT_EQ(detector.samples_processed, audio.size());
    EXPECT_EQ(detector.asked, c.settings.threshold > 0 ? c.probabilities.size() : 0u);
    ASSERT_EQ(detector.segments.size(), c.segments.size()) << detector.to_string();
    for (size_t i = 0; i < c.segments.size(); ++i) {
        const auto &got = detector.segments[i];
        const auto &want = c.segments[i];
        SCOPED_TRACE("segment " + std::to_string(i));
        EXPECT_FLOAT_EQ(got.start_time, want.start_time);
        EXPECT_FLOAT_EQ(got.end_time, want.end_time);
        EXPECT_EQ(got.is_complete, want.is_complete);
        EXPECT_TRUE(got.just_updated);
        ASSERT_EQ(got.audio_data.size(), want.samples);
        EXPECT_EQ(got.audio_data.front(), want.first_chunk);
        // Whole chunks in order, ending with the last chunk added.
        EXPECT_NEAR(got.audio_data.back(), got.end_time * 16000.0f / static_cast<float>(kHop), 1e-3);
    }
    EXPECT_EQ(detector.is_voice_active, c.voice_active);
}

const Settings kDefaults{};

INSTANTIATE_TEST_SUITE_P(
    Sequences, DetectorTable,
    testing::Values(
        // Eight chunks at 1.0 average 8/16 = 0.5, not above the threshold: the ninth opens the
        // segment, all 4 608 samples processed so far taken as look-behind.
        TableCase{"EightChunksAreNotEnough", kDefaults, repeat(8, 1.0f), {}, false},
        TableCase{"NinthChunkOpensAt0288", kDefaults, repeat(9, 1.0f), {{0.0f, 0.288f, false, 4608, 1}}, true},
        // Opening after 20 silent chunks: 8 192 samples of look-behind before the end of chunk 29.
        TableCase{"LateOpeningKeepsTheFullLookBehind",
                  kDefaults,
                  concat(repeat(20, 0.0f), repeat(9, 1.0f)),
                  {{0.928f - 0.512f, 0.928f, false, 8192, 14}},
                  true},
        // Nine ones then silence: the average falls to 8/16 at chunk 17, which closes the segment
        // and is its last chunk.
        TableCase{"SilenceClosesIt",
                  kDefaults,
                  concat(repeat(9, 1.0f), repeat(10, 0.0f)),
                  {{0.0f, 0.544f, true, 17 * kHop, 1}},
                  false},
        // The average, not one chunk, decides: isolated high chunks never open a segment.
        TableCase{"IsolatedPeaksAreAveragedAway",
                  kDefaults,
                  {1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0},
                  {},
                  false},
        // Window 1: the chunk's own probability; strictly above the threshold is speech.
        TableCase{"ThresholdItselfIsSilence",
                  {0.5f, 1, 512, 0},
                  {0.5f, 0.6f, 0.6f, 0.5f, 0.4f},
                  {{0.032f, 0.128f, true, 3 * kHop, 2}},
                  false},
        // Cap 3 072 samples: L = 2 048. The chunk that finds more than L samples in the segment
        // scales 1.0 down to (2 560 - 2 048) / 2 048 = 0.25 and closes it, at two thirds of the
        // cap; the next chunk opens a new segment whose look-behind is its own chunk.
        TableCase{"CapClosesAtTwoThirds",
                  {0.5f, 1, 512, 3072},
                  repeat(7, 1.0f),
                  {{0.0f, 0.192f, true, 6 * kHop, 1}, {0.192f, 0.224f, false, kHop, 7}},
                  true},
        // With the defaults (cap 240 000 samples, 15 s) the segment closes at chunk 314, the first
        // that finds more than 160 000 samples: about 10 s. The next opens a new segment whose
        // look-behind repeats the last 15 chunks of the closed one.
        TableCase{"DefaultCapClosesAtAboutTenSeconds",
                  kDefaults,
                  repeat(315, 1.0f),
                  {{0.0f, 10.048f, true, 314 * kHop, 1}, {10.08f - 0.512f, 10.08f, false, 8192, 300}},
                  true},
        // No cap: one segment for the whole run.
        TableCase{"NoCap", {0.5f, 1, 512, 0}, repeat(400, 1.0f), {{0.0f, 12.8f, false, 400 * kHop, 1}}, true},
        // Threshold 0: the model is never asked, every chunk is speech and the cap never closes
        // the segment (its scaled probability stays above 0).
        TableCase{"ThresholdZeroTurnsTheModelOff",
                  {0.0f, 16, 8192, 3072},
                  repeat(20, 0.0f),
                  {{0.0f, 0.64f, false, 20 * kHop, 1}},
                  true}),
    [](const testing::TestParamInfo<TableCase> &info) { return std::string(info.param.name); });

class DetectorRun : public testing::Test {
protected:
    // Defaults, and a script of nine speech chunks followed by silence.
    ScriptedDetector detector{0.5f, 16, 8192, 240000, concat(repeat(9, 1.0f), repeat(100, 0.0f))};

    void feed(size_t chunks, size_t first = 1)
    {
        const auto audio = numbered_chunks(chunks, first);
        detector.process_audio(audio.data(), audio.size(), 16000);
    }
};

TEST_F(DetectorRun, DoesNothingBeforeStart)
{
    feed(9);
    EXPECT_EQ(detector.asked, 0u);
    EXPECT_EQ(detector.samples_processed, 0u);
    EXPECT_TRUE(detector.unprocessed_audio.empty());
    EXPECT_EQ(detector.to_string(), "VoiceActivityDetector(segments=[])");
}

TEST_F(DetectorRun, StopClosesTheOpenSegmentWhereItEnds)
{
    detector.start();
    feed(9);
    detector.stop();
    ASSERT_EQ(detector.segments.size(), 1u);
    EXPECT_TRUE(detector.segments[0].is_complete);
    EXPECT_TRUE(detector.segments[0].just_updated);
    EXPECT_FLOAT_EQ(detector.segments[0].end_time, 0.288f);
    EXPECT_EQ(detector.segments[0].audio_data.size(), 9 * kHop);
    EXPECT_FALSE(detector.is_active);
    EXPECT_TRUE(detector.is_voice_active); // until the next start()

    feed(3, 10); // inactive: dropped
    EXPECT_EQ(detector.asked, 9u);
    EXPECT_EQ(detector.samples_processed, 9 * kHop);
}

TEST_F(DetectorRun, DeactivateLeavesItOpenUntilFlush)
{
    detector.start();
    feed(9);
    detector.deactivate();
    EXPECT_FALSE(detector.is_active);
    ASSERT_EQ(detector.segments.size(), 1u);
    EXPECT_FALSE(detector.segments[0].is_complete);

    feed(3, 10); // inactive: dropped
    EXPECT_EQ(detector.asked, 9u);
    EXPECT_FALSE(detector.segments[0].is_complete);

    detector.flush(nullptr, 0, 16000);
    EXPECT_FALSE(detector.is_active);
    EXPECT_TRUE(detector.segments[0].is_complete);
    EXPECT_FLOAT_EQ(detector.segments[0].end_time, 0.288f);
}

TEST_F(DetectorRun, FlushProcessesItsAudioWhileInactiveThenCloses)
{
    detector.start();
    feed(9);
    detector.deactivate();
    // Two more speech-averaged chunks and 100 samples that stay pending.
    auto audio = numbered_chunks(2, 10);
    audio.insert(audio.end(), 100, 99.0f);
    detector.flush(audio.data(), audio.size(), 16000);

    EXPECT_FALSE(detector.is_active);
    EXPECT_EQ(detector.asked, 11u);
    ASSERT_EQ(detector.segments.size(), 1u);
    EXPECT_TRUE(detector.segments[0].is_complete);
    EXPECT_FLOAT_EQ(detector.segments[0].end_time, 11 * 0.032f);
    EXPECT_EQ(detector.segments[0].audio_data.back(), 11.0f);
    EXPECT_EQ(detector.unprocessed_audio, std::vector<float>(100, 99.0f));
}

TEST_F(DetectorRun, PendingAudioWaitsForAWholeChunk)
{
    detector.start();
    const std::vector<float> short_audio(kHop - 1, 1.0f);
    detector.process_audio(short_audio.data(), short_audio.size(), 16000);
    EXPECT_EQ(detector.asked, 0u);
    EXPECT_EQ(detector.unprocessed_audio.size(), kHop - 1);
    detector.flush(nullptr, 0, 16000);
    EXPECT_EQ(detector.unprocessed_audio.size(), kHop - 1);

    // The pending samples lead the next chunk.
    detector.start();
    detector.process_audio(short_audio.data(), short_audio.size(), 16000);
    const std::vector<float> more(kHop + 1, 2.0f);
    detector.process_audio(more.data(), more.size(), 16000);
    EXPECT_EQ(detector.asked, 2u);
    EXPECT_EQ(detector.samples_processed, 2 * kHop);
    EXPECT_TRUE(detector.unprocessed_audio.empty());
    // The look-behind's newest 1 024 samples: 511 of 1.0, then 513 of 2.0; zeros before.
    EXPECT_EQ(detector.look_behind_audio[8192 - 1025], 0.0f);
    EXPECT_EQ(detector.look_behind_audio[8192 - 1024], 1.0f);
    EXPECT_EQ(detector.look_behind_audio[8192 - 514], 1.0f);
    EXPECT_EQ(detector.look_behind_audio[8192 - 513], 2.0f);
    EXPECT_EQ(detector.look_behind_audio.back(), 2.0f);
}

TEST_F(DetectorRun, JustUpdatedMarksOnlyTheLatestCall)
{
    detector.start();
    feed(17); // opens at 9, closes at 17
    ASSERT_EQ(detector.segments.size(), 1u);
    EXPECT_TRUE(detector.segments[0].just_updated);
    feed(1, 18);
    EXPECT_FALSE(detector.segments[0].just_updated);
}

// Kept as designed: start() empties the segments and pending audio but not the averaging ring.
TEST(VoiceActivityDetector, StartKeepsEarlierProbabilities)
{
    ScriptedDetector detector{0.5f, 16, 8192, 240000, repeat(10, 1.0f)};
    detector.start();
    auto audio = numbered_chunks(9);
    detector.process_audio(audio.data(), audio.size(), 16000);
    detector.stop();

    detector.start();
    EXPECT_TRUE(detector.segments.empty());
    EXPECT_FALSE(detector.is_voice_active);
    EXPECT_EQ(detector.samples_processed, 0u);
    EXPECT_EQ(detector.probability_index, 0);
    audio = numbered_chunks(1);
    detector.process_audio(audio.data(), audio.size(), 16000);
    // The ring still holds the nine 1.0 entries of the first run (slot 0 rewritten with 1.0):
    // 9/16 opens a segment at the new run's first chunk, where a fresh detector averages 1/16.
    ASSERT_EQ(detector.segments.size(), 1u);
    EXPECT_FLOAT_EQ(detector.segments[0].start_time, 0.0f);
    EXPECT_FLOAT_EQ(detector.segments[0].end_time, 0.032f);
}

TEST_F(DetectorRun, AudioAt48kHzIsResampledFirst)
{
    detector.start();
    const std::vector<float> audio(3 * 3 * kHop + 2, 0.25f);
    detector.process_audio(audio.data(), audio.size(), 48000);
    EXPECT_EQ(detector.asked, 3u);
    EXPECT_EQ(detector.samples_processed, 3 * kHop);
    EXPECT_TRUE(detector.unprocessed_audio.empty());
    EXPECT_EQ(detector.look_behind_audio.back(), 0.25f);
}

TEST_F(DetectorRun, RefusedRateLeavesTheDetectorAsItWas)
{
    detector.start();
    const std::vector<float> audio(100, 0.5f);
    detector.process_audio(audio.data(), audio.size(), 16000);
    for (int32_t rate : {0, -16000, 1}) {
        SCOPED_TRACE(rate);
        const std::vector<float> more(4 * kHop, 1.0f);
        EXPECT_THROW(detector.process_audio(more.data(), more.size(), rate), std::invalid_argument);
        EXPECT_EQ(detector.unprocessed_audio.size(), 100u);
        EXPECT_EQ(detector.samples_processed, 0u);
        detector.deactivate();
        EXPECT_THROW(detector.flush(more.data(), more.size(), rate), std::invalid_argument);
        EXPECT_FALSE(detector.is_active);
        detector.start();
        detector.process_audio(audio.data(), audio.size(), 16000);
    }
    EXPECT_EQ(detector.asked, 0u);
    EXPECT_EQ(detector.unprocessed_audio.size(), 100u);
}

TEST_F(DetectorRun, SegmentAudioAccountingAndClearing)
{
    ScriptedDetector capped{0.5f, 1, 512, 3072, repeat(7, 1.0f)};
    capped.start();
    const auto audio = numbered_chunks(7);
    capped.process_audio(audio.data(), audio.size(), 16000);
    ASSERT_EQ(capped.segments.size(), 2u);
    EXPECT_EQ(capped.retained_segment_audio_byte_count(), 4u * 7 * kHop);
    EXPECT_EQ(capped.completed_segment_audio_byte_count(), 4u * 6 * kHop);

    capped.clear_completed_segment_audio_data();
    EXPECT_TRUE(capped.segments[0].audio_data.empty());
    EXPECT_EQ(capped.segments[1].audio_data.size(), kHop);
    EXPECT_EQ(capped.retained_segment_audio_byte_count(), 4u * kHop);
    EXPECT_EQ(capped.completed_segment_audio_byte_count(), 0u);

    // A closed segment never changes again, not even by a second stop().
    capped.stop();
    capped.stop();
    EXPECT_TRUE(capped.segments[0].audio_data.empty());
    EXPECT_TRUE(capped.segments[1].is_complete);
}

TEST_F(DetectorRun, DebugText)
{
    detector.start();
    feed(9);
    detector.stop();
    const std::string text = detector.to_string();
    const std::string head = "VoiceActivityDetector(segments=[VoiceActivitySegment(start_time=0.000000, "
                             "end_time=0.288000, is_complete=1), audio_data=float_vector_stats(size=4608";
    EXPECT_EQ(text.substr(0, head.size()), head) << text;
    EXPECT_EQ(text.substr(text.size() - 5), "), ])") << text;
}

struct RefusedSettings {
    const char *name;
    int32_t window_size;
    int32_t hop_size;
    uint64_t look_behind;
};

class DetectorSettings : public testing::TestWithParam<RefusedSettings> {};

TEST_P(DetectorSettings, AreRefused)
{
    const RefusedSettings &c = GetParam();
    EXPECT_THROW(lumo::VoiceActivityDetector(0.5f, c.window_size, c.hop_size, c.look_behind, 240000),
                 std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Limits, DetectorSettings,
                         testing::Values(RefusedSettings{"EmptyWindow", 0, 512, 8192},
                                         RefusedSettings{"NegativeWindow", -3, 512, 8192},
                                         RefusedSettings{"HopOtherThanTheModelWindow", 16, 256, 8192},
                                         RefusedSettings{"ZeroHop", 16, 0, 8192},
                                         RefusedSettings{"LookBehindShorterThanAHop", 16, 512, 511}),
                         [](const testing::TestParamInfo<RefusedSettings> &info) {
                             return std::string(info.param.name);
                         });

// Detectors of different streams on different threads share the one model; its inferences are
// serialised inside the detectors (ThreadSanitizer runs watch this).
TEST(VoiceActivityDetector, DetectorsOnTwoThreadsShareTheModel)
{
    const std::vector<float> silence(40 * kHop, 0.0f);
    auto run = [&](lumo::VoiceActivityDetector *detector) {
        detector->start();
        detector->process_audio(silence.data(), silence.size(), 16000);
        detector->stop();
    };
    lumo::VoiceActivityDetector a(0.5f, 16, 512, 8192, 240000);
    lumo::VoiceActivityDetector b(0.5f, 16, 512, 8192, 240000);
    std::thread first(run, &a);
    std::thread second(run, &b);
    first.join();
    second.join();
    EXPECT_EQ(a.samples_processed, silence.size());
    EXPECT_EQ(b.samples_processed, silence.size());
    EXPECT_TRUE(a.segments.empty());
    EXPECT_TRUE(b.segments.empty());
    EXPECT_NE(lumo::VoiceActivityDetector::silero_vad, nullptr);
}

} // namespace
