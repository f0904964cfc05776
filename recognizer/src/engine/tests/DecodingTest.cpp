/*
 * Checks the decoding steps one at a time and then together, with a scripted scorer in place of
 * the acoustic model. The scorer records its calls and can be told to fail at a given one, so the
 * tests see how audio was split as well as what came out. Expected values sit on the edges of the
 * rules: the 2 % silence threshold, the comma margin, window boundaries and the rounding of float
 * sums.
 */
#include "Decoding.h"
#include "ScriptedScorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace engine;
using engine::scripted::audio_of;
using engine::scripted::ScriptedScorer;

// Scores stay zero, so a test that depends on them has to fill them in.
std::vector<Frame> frames_of(const std::vector<std::uint32_t> &ids)
{
    std::vector<Frame> frames;
    for (const std::uint32_t id : ids)
        frames.push_back(Frame{{}, id});
    return frames;
}

TEST(DecodingCollapse, RunsAndBlanksGiveTokensAtTheirFirstFrame)
{
    struct Case {
        std::vector<std::uint32_t> ids;
        std::uint64_t first;
        std::vector<std::pair<std::uint64_t, std::int32_t>> tokens;
    };
    // The first case has a repeat (5 5), a blank between equal ids (5 0 5) and a direct change (5
    // 7). Its tokens start at offsets 1, 4 and 5, hence 101, 104 and 105. The last case shows that
    // an id may return without a blank once another id came between.
    const std::vector<Case> cases{
        {{0, 5, 5, 0, 5, 7, 7}, 100, {{101, 5}, {104, 5}, {105, 7}}},
        {{4, 4, 0}, 7, {{7, 4}}},
        {{0, 0}, 0, {}},
        {{}, 3, {}},
        {{4, 5, 4}, 0, {{0, 4}, {1, 5}, {2, 4}}},
    };
    for (const Case &c : cases) {
        std::vector<Frame> frames = frames_of(c.ids);
        // Marks each frame with its own index, so the check below can tell which frame a token's
        // scores came from.
        for (std::size_t j = 0; j < frames.size(); ++j)
            frames[j].scores[1] = static_cast<float>(j);
        const std::vector<Token> result = tokens(frames, c.first);
        ASSERT_EQ(result.size(), c.tokens.size());
        std::vector<std::uint32_t> collapsed;
        for (std::size_t i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].frame, c.tokens[i].first);
            EXPECT_EQ(result[i].id, c.tokens[i].second);
            // The token carries the scores of the frame where it starts.
            EXPECT_EQ(result[i].scores[1], static_cast<float>(c.tokens[i].first - c.first));
            collapsed.push_back(static_cast<std::uint32_t>(c.tokens[i].second));
        }
        // Both collapse functions repeat the same rule, so this comparison catches a change made
        // to only one of them.
        EXPECT_EQ(ctc_collapse(c.ids), collapsed);
    }
}

TEST(DecodingPairwiseSum, OrderOfAdditionsIsFixed)
{
    // Below 8 values the sum runs in order: the 1 is lost in 1e8 before -1e8 cancels it.
    EXPECT_EQ(pairwise_sum(std::vector<float>{1.0f, 1e8f, -1e8f}), 0.0f);
    // Nine values fill the eight running sums once and leave one for the tail loop.
    EXPECT_EQ(pairwise_sum(std::vector<float>(9, 1.0f)), 9.0f);
    // Eight running sums: 1e8 and -1e8 meet in the same running sum, so no 1 is lost.
    std::vector<float> sixteen(16, 1.0f);
    // Positions 0 and 8 share the first running sum, which ends at 0; the other seven hold 2 each,
    // giving 14.
    sixteen[0] = 1e8f;
    sixteen[8] = -1e8f;
    EXPECT_EQ(pairwise_sum(sixteen), 14.0f);
    // 129 values split at 64: 2^24 + 56 on the left, 65 on the right, rounded to even.
    std::vector<float> split(129, 1.0f);
    // At 2^24 a float cannot hold an added 1, so the first running sum loses its seven ones and
    // the other seven bring 8 each. The exact total 2^24 + 121 lies between two floats and goes to
    // 2^24 + 120. Adding in plain order would stay at 2^24.
    split[0] = 16777216.0f;
    EXPECT_EQ(pairwise_sum(split), 16777336.0f);
    EXPECT_EQ(pairwise_sum(std::vector<float>{}), 0.0f);
}

TEST(DecodingTrim, TrailingQuietChunksAreCut)
{
    // Alternating signs at one level make the RMS of a full chunk equal to that level, so the
    // cases can aim exactly at the threshold.
    auto loud_then_quiet = [](std::size_t loud, std::size_t quiet, float level) {
        std::vector<float> samples;
        for (std::size_t i = 0; i < loud; ++i)
            samples.push_back(i % 2 ? 0.5f : -0.5f);
        for (std::size_t i = 0; i < quiet; ++i)
            samples.push_back(i % 2 ? level : -level);
        return samples;
    };
    struct Case {
        const char *name;
        std::vector<float> samples;
        std::size_t kept;
    };
    // The loud level 0.5 sets the threshold to 0.01. With 3000 loud samples the last loud ones
    // fall in the chunk from 2880 to 3199, so 3200 are kept. A tail at exactly 0.01 does not
    // exceed the threshold. One at 0.0101 does, which keeps all 12 whole chunks, or 3840 samples,
    // and drops the remaining 160.
    const std::vector<Case> cases{
        {"under a quarter second", loud_then_quiet(100, 3899, 0.0f), 3999},
        {"silence", std::vector<float>(4000, 0.0f), 4000},
        {"faint silence", std::vector<float>(4000, 1e-7f), 4000},
        {"quiet tail", loud_then_quiet(3000, 1000, 0.005f), 3200},
        {"tail at exactly 2 %", loud_then_quiet(3000, 1000, 0.01f), 3200},
        {"tail just above 2 %", loud_then_quiet(3000, 1000, 0.0101f), 3840},
        {"partial last chunk", loud_then_quiet(4100, 0, 0.0f), 3840},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trim_trailing_silence(c.samples).size(), c.kept) << c.name;
}

TEST(DecodingWindows, LongAudioIsTiledByTheMiddlesOfOverlappingWindows)
{
    const tokenizer::Tokenizer vocabulary = scripted::small_vocabulary();
    struct Case {
        const char *name;
        std::size_t frames;
        std::size_t extra_samples;
        bool windowing;
        std::vector<std::size_t> call_frames;
    };
    // At 125 frames the audio still fits one window. One more sample adds a second window from
    // frame 75, with 50 whole frames left. For 300 frames the windows start at 0, 75, 150 and 225,
    // and the last one has 75 frames.
    const std::vector<Case> cases{
        {"exactly one window", 125, 0, true, {125}},
        {"one sample more", 125, 1, true, {125, 50}},
        {"four windows", 300, 0, true, {125, 125, 125, 75}},
        {"windowing off", 300, 0, false, {300}},
    };
    for (const Case &c : cases) {
        ScriptedScorer scorer;
        DecodeSettings settings = scripted::small_settings();
        settings.windowing = c.windowing;
        const Decoder decoder(scorer, vocabulary, settings);
        std::vector<std::uint32_t> ids;
        for (std::size_t t = 0; t < c.frames; ++t)
            ids.push_back(static_cast<std::uint32_t>(t + 1));
        std::vector<float> audio = audio_of(ids);
        audio.resize(audio.size() + c.extra_samples, 0.0f);
        const auto result = decoder.windowed(audio);
        ASSERT_TRUE(result.ok()) << c.name;
        // Every frame of the audio once, in order.
        ASSERT_EQ(result.value().size(), c.frames) << c.name;
        for (std::size_t t = 0; t < c.frames; ++t)
            ASSERT_EQ(result.value()[t].id, t + 1) << c.name << " frame " << t;
        std::vector<std::size_t> call_frames;
        for (std::size_t i = 0; i < scorer.calls.size(); ++i) {
            call_frames.push_back(scorer.calls[i].frames);
            // Windows start every 75 frames.
            EXPECT_EQ(scorer.calls[i].first, static_cast<float>(i * 75 + 1)) << c.name;
        }
        EXPECT_EQ(call_frames, c.call_frames) << c.name;
    }
}

TEST(DecodingWindows, AFailingWindowFailsTheDecode)
{
    const tokenizer::Tokenizer vocabulary = scripted::small_vocabulary();
    ScriptedScorer scorer;
    // Calls count from 0, so the first window succeeds and the second fails.
    scorer.fail_call = 1;
    const Decoder decoder(scorer, vocabulary, scripted::small_settings());
    const auto result = decoder.windowed(audio_of(std::vector<std::uint32_t>(300, 4)));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "scoring failed");
    // The audio would need four windows; two calls show that the loop stops at the failure.
    EXPECT_EQ(scorer.calls.size(), 2u);
}

// Fills only the two scores that render_tokens() compares; the frame number plays no part in
// rendering.
Token token(std::int32_t id, float comma = 0.0f, float period = 0.0f)
{
    Token t;
    t.id = id;
    t.scores[1] = comma;
    t.scores[2] = period;
    return t;
}

TEST(DecodingRender, CommasBecomeFullStopsAboveTheMarginAndCapitaliseTheNextWord)
{
    const tokenizer::Tokenizer vocabulary = scripted::small_vocabulary();
    ScriptedScorer scorer;
    struct Case {
        const char *name;
        std::vector<Token> tokens;
        float margin;
        std::string text;
    };
    // What counts is the full stop's score minus the comma's: -3 is above the margin of -3.5 and
    // promotes, while -4 and exactly -3.5 do not. In the case with marks, the pending capital
    // passes over three tokens that start no word and lands on "World". With the margin at -2, a
    // difference of -2.5 no longer promotes.
    const std::vector<Case> cases{
        {"3 below", {token(4), token(1, -1.0f, -4.0f), token(5)}, -3.5f, "hello. World"},
        {"4 below", {token(4), token(1, -1.0f, -5.0f), token(5)}, -3.5f, "hello, world"},
        {"exactly at the margin", {token(4), token(1, -1.0f, -4.5f), token(5)}, -3.5f, "hello, world"},
        {"marks before the word start",
         {token(4), token(1, -1.0f, -2.0f), token(3), token(8), token(6), token(5)},
         -3.5f,
         "hello.?!s World"},
        {"other margin", {token(4), token(1, -1.0f, -3.5f), token(5)}, -2.0f, "hello, world"},
        {"word already upper case", {token(4), token(1, -1.0f, -1.0f), token(7)}, -3.5f, "hello. Again"},
        {"no tokens", {}, -3.5f, ""},
    };
    for (const Case &c : cases) {
        DecodeSettings settings = scripted::small_settings();
        settings.stop_margin = c.margin;
        const Decoder decoder(scorer, vocabulary, settings);
        EXPECT_EQ(decoder.render_tokens(c.tokens), c.text) << c.name;
    }
}

TEST(DecodingTranscribe, TrimsWindowsRendersAndClearsTheCache)
{
    const tokenizer::Tokenizer vocabulary = scripted::small_vocabulary();
    ScriptedScorer scorer;
    const Decoder decoder(scorer, vocabulary, scripted::small_settings());
    // Four frames of words followed by four silent frames: the silence is trimmed before decoding.
    const auto result = decoder.transcribe_frames(audio_of({4, 4, 0, 5, 0, 0, 0, 0}));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().first, "hello world");
    // The blank between the words stays, because only the end of the audio is trimmed.
    EXPECT_EQ(result.value().second.size(), 4u);
    EXPECT_EQ(scorer.clears, 1);

    // The decoding itself succeeds here, yet the caller gets the clear's error instead of the
    // text.
    scorer.fail_clear = true;
    const auto cleared = decoder.transcribe(audio_of({4, 5}));
    ASSERT_FALSE(cleared.ok());
    EXPECT_EQ(cleared.error(), "cache clear failed");
}

TEST(DecodingWarmUp, DecodesOneSecondOnceAndReportsItsFailure)
{
    const tokenizer::Tokenizer vocabulary = scripted::small_vocabulary();
    ScriptedScorer scorer;
    const Decoder decoder(scorer, vocabulary, scripted::small_settings());
    ASSERT_TRUE(decoder.warm_up().ok());
    ASSERT_EQ(scorer.calls.size(), 1u);
    // 16000 samples hold 12 whole frames of 1280, so a count of 12 shows that trimming took
    // nothing from the tone.
    EXPECT_EQ(scorer.calls[0].frames, 12u);
    EXPECT_EQ(scorer.clears, 1);

    ScriptedScorer failing;
    // Fails the very first call, which is the only one a warm-up makes.
    failing.fail_call = 0;
    const Decoder broken(failing, vocabulary, scripted::small_settings());
    const auto result = broken.warm_up();
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "scoring failed");
}

} // namespace
