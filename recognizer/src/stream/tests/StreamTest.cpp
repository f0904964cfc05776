/*
 * Exercises the streaming session without a real model, checking when tokens commit, when audio is
 * dropped and when a decode is skipped. The audio helper writes each frame's number into its first
 * sample and the scripted scorer reads it back to pick a token id, so a test decides by frame what
 * is recognized. The commit tests run two updates, because a token has to survive a second decode
 * before it can commit, and their frame counts sit right at the age limit F - k. The recorded
 * scorer calls show whether a decode ran and over which window. The tables at the end pin down the
 * alignment of fresh tokens and the settings rules without running a session.
 */
#include "Stream.h"

#include "../../engine/tests/ScriptedScorer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

using engine::frame_samples;
using engine::Token;
using stream::Stream;

// Frame f of the session carries (f + 1) × 1e-6 in its first sample (quiet audio) and, when
// loud, 0.5 in the others. The scorer reads the frame number back and gives the id the script
// holds for that frame at the time of the call (0 elsewhere), so a test can change what later
// decodes see. Every call is recorded by its first frame and length.
class SessionScorer : public engine::FrameScorer {
public:
    rv::Result<std::vector<engine::Frame>> frames(std::span<const float> samples) const override
    {
        std::vector<engine::Frame> result;
        // The integer division ignores samples behind the last whole frame.
        for (std::size_t t = 0; t < samples.size() / frame_samples; ++t) {
            // Rounding absorbs the float error of the stored number. An all-zero frame reads back
            // as -1, which the scripts do not hold, so it scores as 0.
            const long frame = std::lround(samples[t * frame_samples] * 1e6) - 1;
            const auto id = script.find(frame);
            result.push_back(engine::Frame{{}, id == script.end() ? 0u : id->second});
        }
        // Recorded before the failure check, so a failed decode counts as a call too. The empty
        // case is tested first because samples[0] does not exist then.
        calls.push_back({result.empty() ? 0 : std::lround(samples[0] * 1e6) - 1, result.size()});
        // The flag clears itself: one decode fails and the next one succeeds.
        if (fail_next) {
            fail_next = false;
            return rv::Error{"scoring failed"};
        }
        return result;
    }
    rv::Result<std::monostate> clear_cache() const override { return std::monostate{}; }

    std::map<long, std::uint32_t> script;
    // Mutable because frames() is const in the interface, yet has to record the call and use up
    // the failure flag.
    mutable std::vector<std::pair<long, std::size_t>> calls;
    mutable bool fail_next = false;
};

// Frames are numbered from `first_frame`, so audio pushed in several pieces keeps session-wide
// numbers even after the session has dropped its oldest samples.
std::vector<float> session_audio(std::uint64_t first_frame, std::uint64_t frames, bool loud = true)
{
    std::vector<float> samples;
    for (std::uint64_t f = first_frame; f < first_frame + frames; ++f) {
        samples.push_back(static_cast<float>(static_cast<double>(f + 1) * 1e-6));
        // A quiet frame repeats its tiny first sample throughout. It still carries its number, so
        // the scorer would answer from the script if it were given that frame.
        samples.insert(samples.end(), frame_samples - 1, loud ? 0.5f : static_cast<float>((f + 1) * 1e-6));
    }
    return samples;
}

// ids: 1 ",", 2 ".", 4 "▁hello", 5 "▁world", 6 "s", 7 "▁Again", 9 "▁to", 10 "day".
class StreamTest : public ::testing::Test {
protected:
    // Pushes the frames up to (not including) `frames` and updates.
    rv::Result<std::optional<stream::Texts>> push_to_and_update(std::uint64_t frames)
    {
        // `frames` is the session's new total and must not be below the present one, since the
        // unsigned difference would wrap. An equal value pushes nothing and only updates.
        const std::uint64_t have = session.total() / frame_samples;
        session.push(session_audio(have, frames - have));
        return session.update();
    }
    stream::Texts texts_at(std::uint64_t frames)
    {
        auto result = push_to_and_update(frames);
        // ADD_FAILURE is used because the ASSERT macros return without a value and so need a void
        // function. The caller goes on with empty texts.
        if (!result.ok() || !result.value()) {
            ADD_FAILURE() << "no texts at " << frames;
            return {};
        }
        return *result.value();
    }

    // The order of these members matters: the decoder is built from the scorer and vocabulary, and
    // the session refers to the decoder. Destruction runs in reverse, so the session goes first.
    tokenizer::Tokenizer vocabulary = engine::scripted::small_vocabulary();
    SessionScorer scorer;
    engine::Decoder decoder{scorer, vocabulary, engine::scripted::small_settings()};
    // k is 19 here: 1.5 s / 80 ms = 18.75, rounded up. The explicit pause of 12 keeps the tests
    // independent of the environment variable.
    Stream session{decoder, 1.5, 12};
};

TEST_F(StreamTest, UpdatesNeedFourFramesAndNewAudio)
{
    scorer.script = {{0, 4}, {3, 5}};
    session.push(session_audio(0, 4));
    // One sample short of four frames: nothing new, nothing decoded.
    std::vector<float> short_audio = session_audio(0, 4);
    Stream early(decoder, 1.5, 12);
    // 4 × 1280 - 1 = 5119 samples. Both sessions share the scorer, so the check for no calls only
    // works while `session` has not been updated yet.
    early.push(std::span<const float>(short_audio).first(4 * frame_samples - 1));
    auto nothing = early.update();
    ASSERT_TRUE(nothing.ok());
    EXPECT_FALSE(nothing.value());
    EXPECT_TRUE(scorer.calls.empty());

    // The first update commits nothing: every word is tentative.
    auto first = session.update();
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first.value());
    EXPECT_EQ(first.value()->committed, "");
    EXPECT_EQ(first.value()->tentative, "hello world");
    EXPECT_EQ(scorer.calls.size(), 1u);

    // No push in between: nothing new.
    auto again = session.update();
    ASSERT_TRUE(again.ok());
    EXPECT_FALSE(again.value());
    EXPECT_EQ(scorer.calls.size(), 1u);
}

TEST_F(StreamTest, AFailedUpdateChangesNothingAndTheNextRetries)
{
    scorer.script = {{0, 4}, {3, 5}};
    session.push(session_audio(0, 8));
    scorer.fail_next = true;
    auto failed = session.update();
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "scoring failed");
    EXPECT_TRUE(session.tentative().empty());
    EXPECT_EQ(session.horizon(), 0u);
    // Pushes nothing, as 8 frames are already there. The update still has to decode, which shows
    // that the failed one did not mark this audio as seen.
    const stream::Texts texts = texts_at(8);
    EXPECT_EQ(texts.tentative, "hello world");
}

TEST_F(StreamTest, TokensCommitOnceTheyAreKFramesOldAndStable)
{
    // A word every 5 frames, no pause; k = 19.
    for (long f = 0; f <= 60; f += 5)
        scorer.script[f] = f % 10 ? 5 : 4;
    // The first update has no earlier decode to compare with, so all nine words stay tentative
    // although the tokens at 0 to 20 are already old enough.
    EXPECT_EQ(texts_at(41).tentative, "hello world hello world hello world hello world hello");
    // F = 42: frames before 23 are old enough; the token at 25 is not.
    const stream::Texts second = texts_at(42);
    EXPECT_EQ(second.committed, "hello world hello world hello");
    EXPECT_EQ(second.tentative, "world hello world hello");
    // The horizon moves to the age limit 42 - 19 = 23, not to the frame of the last committed
    // token, which is 20.
    EXPECT_EQ(session.horizon(), 23u);
    // F = 45: the token at 25 is 20 frames old now.
    const stream::Texts third = texts_at(45);
    EXPECT_EQ(third.committed, "hello world hello world hello world");
    EXPECT_EQ(session.committed().size(), 6u);
    EXPECT_EQ(session.horizon(), 26u);
}

TEST_F(StreamTest, ATokenThatChangesBetweenUpdatesStaysTentative)
{
    for (long f = 0; f <= 60; f += 5)
        scorer.script[f] = 4;
    texts_at(41);
    // Changes what the next decode hears at frame 10. The tokens at 0 to 20 are all old enough at
    // F = 42, so age alone would commit five of them.
    scorer.script[10] = 5;
    const stream::Texts texts = texts_at(42);
    // Frames 0 and 5 match the previous update; frame 10 changed, so the cut stops before it.
    EXPECT_EQ(texts.committed, "hello hello");
    // The unchanged tokens at 15 and 20 stay behind as well: only an unbroken leading run can
    // commit.
    EXPECT_EQ(texts.tentative, "world hello hello hello hello hello hello");
}

TEST(StreamPause, AGapLongerThanThePauseCommitsYoungTokens)
{
    struct Case {
        std::uint64_t gap;
        const char *committed;
        const char *tentative;
    };
    // The pause is 12 frames and the gap must exceed it: 43 - 30 = 13 commits "hello", while 42 -
    // 30 = 12 does not.
    const std::vector<Case> cases{{13, "hello", "world"}, {12, "", "hello world"}};
    for (const Case &c : cases) {
        tokenizer::Tokenizer vocabulary = engine::scripted::small_vocabulary();
        SessionScorer scorer;
        const engine::Decoder decoder(scorer, vocabulary, engine::scripted::small_settings());
        // "hello" at 30 is younger than 19 frames at F = 45 (age limit 26).
        scorer.script = {{30, 4}, {static_cast<long>(30 + c.gap), 5}};
        Stream session(decoder, 1.5, 12);
        // 44 frames already include the second word, at frame 43 at the latest, so both updates
        // decode the same two tokens and only the gap decides.
        session.push(session_audio(0, 44));
        ASSERT_TRUE(session.update().ok());
        session.push(session_audio(44, 1));
        const auto texts = session.update();
        ASSERT_TRUE(texts.ok() && texts.value());
        EXPECT_EQ(texts.value()->committed, c.committed) << c.gap;
        EXPECT_EQ(texts.value()->tentative, c.tentative) << c.gap;
    }
}

TEST_F(StreamTest, AStablePrefixEndingInsideAWordBacksOffToTheWordStart)
{
    // "hello" 0, "to" 5, "day" 10, "world" 12, speech going on: at F = 29 the age limit 10
    // splits "to|day".
    scorer.script = {{0, 4}, {5, 9}, {10, 10}, {12, 5}, {17, 4}, {22, 4}, {27, 4}};
    texts_at(28);
    const stream::Texts texts = texts_at(29);
    // "to" at frame 5 is old and stable, but the next token "day" does not start a word. The cut
    // moves back to the start of "to", so that committed text never ends in half a word.
    EXPECT_EQ(texts.committed, "hello");
    EXPECT_EQ(texts.tentative, "today world hello hello hello");
}

TEST(StreamForcedCommit, WithoutWordStartsTheStablePrefixCommitsAfterHundredFrames)
{
    struct Case {
        std::uint64_t frames;
        std::size_t committed;
    };
    // "s" every 5 frames: no token starts a word, no pause; the horizon stays at 0.
    const std::vector<Case> cases{{100, 0}, {101, 17}};
    // At 100 frames the age limit is 81 and at 101 it is 82, so the same 17 tokens at frames 0 to
    // 80 are old enough both times. What differs is the distance from the horizon: more than 100
    // frames force the commit, exactly 100 do not.
    for (const Case &c : cases) {
        tokenizer::Tokenizer vocabulary = engine::scripted::small_vocabulary();
        SessionScorer scorer;
        const engine::Decoder decoder(scorer, vocabulary, engine::scripted::small_settings());
        for (long f = 0; f < 110; f += 5)
            scorer.script[f] = 6;
        Stream session(decoder, 1.5, 12);
        // The first update stops one frame short and only supplies the decode that the second is
        // compared with.
        session.push(session_audio(0, c.frames - 1));
        ASSERT_TRUE(session.update().ok());
        session.push(session_audio(c.frames - 1, 1));
        const auto texts = session.update();
        ASSERT_TRUE(texts.ok() && texts.value());
        EXPECT_EQ(session.committed().size(), c.committed) << c.frames;
        EXPECT_EQ(texts.value()->committed, std::string(c.committed, 's')) << c.frames;
    }
}

TEST_F(StreamTest, LongDictationKeepsTheWindowAndBufferBoundedAndLosesNoWord)
{
    std::string expected;
    for (long f = 0; f < 600; f += 5) {
        scorer.script[f] = f % 10 ? 5 : 4;
        // Each word is expected exactly once, so a word lost or doubled where two windows overlap
        // shows up in the final comparison.
        expected += f % 10 ? " world" : (f ? " hello" : "hello");
    }
    std::uint64_t horizon = 0;
    std::size_t committed = 0;
    for (std::uint64_t frames = 10; frames <= 600; frames += 10) {
        texts_at(frames);
        // Neither the horizon nor the number of committed tokens may go back from one update to
        // the next.
        EXPECT_GE(session.horizon(), horizon);
        EXPECT_GE(session.committed().size(), committed);
        horizon = session.horizon();
        committed = session.committed().size();
        // Audio is dropped up to the base window start, in steps of 81 frames.
        EXPECT_EQ(session.dropped(), (horizon >= 25 ? (horizon - 25) / 81 * 81 : 0) * frame_samples);
        EXPECT_LE(scorer.calls.back().second, 125u);
    }
    EXPECT_GT(session.dropped(), 0u);
    // Token frames stay absolute: the first token keeps frame 0 although its audio was dropped
    // long ago.
    EXPECT_EQ(session.committed().front().frame, 0u);
    auto text = std::move(session).finish();
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), expected);
}

TEST(StreamFinish, QuietPunctuationEndingCommitsWithoutDecoding)
{
    struct Case {
        const char *name;
        std::uint64_t more_frames;
        bool loud;
        std::size_t calls;
        const char *text;
    };
    // The two updates account for two calls, so a third means that finish() decoded. Only loud
    // audio after the last update makes that necessary.
    const std::vector<Case> cases{
        {"nothing pushed after", 0, false, 2, "hello world."},
        {"quiet audio after", 5, false, 2, "hello world."},
        {"speech after", 5, true, 3, "hello world. Again"},
    };
    for (const Case &c : cases) {
        tokenizer::Tokenizer vocabulary = engine::scripted::small_vocabulary();
        SessionScorer scorer;
        const engine::Decoder decoder(scorer, vocabulary, engine::scripted::small_settings());
        // "." at 20 follows "world" after a pause: "hello world" commits, "." stays tentative.
        scorer.script = {{0, 4}, {5, 5}, {20, 1}, {31, 7}};
        Stream session(decoder, 1.5, 12);
        session.push(session_audio(0, 29));
        ASSERT_TRUE(session.update().ok());
        session.push(session_audio(29, 1));
        const auto texts = session.update();
        ASSERT_TRUE(texts.ok() && texts.value());
        ASSERT_EQ(texts.value()->committed, "hello world") << c.name;
        ASSERT_EQ(texts.value()->tentative, ".") << c.name;
        // With zero frames this pushes an empty span. With five, frame 31 is included, where the
        // script holds another word whether the audio is quiet or loud.
        session.push(session_audio(30, c.more_frames, c.loud));
        const auto text = std::move(session).finish();
        ASSERT_TRUE(text.ok()) << text.error();
        EXPECT_EQ(text.value(), c.text) << c.name;
        EXPECT_EQ(scorer.calls.size(), c.calls) << c.name;
    }
}

TEST_F(StreamTest, FinishAfterAnUpdateWithNothingTentativeAndQuietAudioDoesNotDecode)
{
    // "hello" then a long pause: at F = 40 everything is committed and nothing is tentative.
    scorer.script = {{0, 4}};
    texts_at(39);
    // The age limit is 40 - 19 = 21, so the token at frame 0 is old, and it was already present at
    // 39 frames.
    EXPECT_EQ(texts_at(40).committed, "hello");
    ASSERT_TRUE(session.tentative().empty());
    session.push(session_audio(40, 3, false));
    const auto text = std::move(session).finish();
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "hello");
    EXPECT_EQ(scorer.calls.size(), 2u);
}

TEST_F(StreamTest, FinishWithoutUpdateDecodesEverythingWithoutTrailingSilence)
{
    scorer.script = {{0, 4}, {3, 5}};
    session.push(session_audio(0, 6));
    session.push(std::vector<float>(4 * frame_samples, 0.0f));
    const auto text = std::move(session).finish();
    ASSERT_TRUE(text.ok()) << text.error();
    EXPECT_EQ(text.value(), "hello world");
    ASSERT_EQ(scorer.calls.size(), 1u);
    // The one decode starts at frame 0 and covers 6 of the 10 frames pushed: the four zero frames
    // are cut off before the scorer is called.
    EXPECT_EQ(scorer.calls[0], (std::pair<long, std::size_t>{0, 6}));
}

TEST_F(StreamTest, AFailingFinishReportsTheDecodingFailure)
{
    scorer.script = {{0, 4}};
    session.push(session_audio(0, 6));
    scorer.fail_next = true;
    // finish() can only be called on an rvalue, and the session is used up even though this call
    // fails.
    const auto text = std::move(session).finish();
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "scoring failed");
}

Token at(std::uint64_t frame, std::int32_t id)
{
    return Token{frame, {}, id};
}

TEST(StreamAfterCommitted, FreshTokensLineUpBehindTheLastCommittedOne)
{
    struct Case {
        const char *name;
        std::vector<Token> committed;
        std::vector<Token> fresh;
        std::vector<std::uint64_t> kept_frames;
    };
    // A repeat of the last committed token marks where new tokens begin. One frame away it is
    // accepted on its own; three frames away it counts only if the token before it also lines up,
    // as 5 at frame 6 does with 5 at frame 5. Without a repeat, tokens close behind the committed
    // frame are dropped: after frame 10 those at 11 and 12 go and 13 stays. In a tie, 9 and 11
    // around 10, the earlier match is used and 11 is kept.
    const std::vector<Case> cases{
        {"nothing committed", {}, {at(3, 4), at(8, 5)}, {3, 8}},
        {"repeat one frame later", {at(10, 4)}, {at(11, 4), at(15, 5)}, {15}},
        {"repeat five frames away", {at(5, 5), at(10, 4)}, {at(15, 4), at(20, 5)}, {15, 20}},
        {"repeat found by the one before", {at(5, 5), at(10, 4)}, {at(6, 5), at(13, 4), at(16, 9)}, {16}},
        {"repeat three away, predecessor differs", {at(5, 5), at(10, 4)}, {at(6, 9), at(13, 4), at(20, 5)}, {13, 20}},
        {"nearest repeat wins", {at(10, 4)}, {at(8, 4), at(11, 4), at(14, 5)}, {14}},
        {"earliest among equals", {at(10, 4)}, {at(9, 4), at(11, 4), at(14, 5)}, {11, 14}},
        {"no repeat", {at(10, 4)}, {at(11, 5), at(12, 9), at(13, 10)}, {13}},
    };
    for (const Case &c : cases) {
        std::vector<std::uint64_t> kept;
        for (const Token &token : Stream::after_committed(c.committed, c.fresh))
            kept.push_back(token.frame);
        EXPECT_EQ(kept, c.kept_frames) << c.name;
    }
}

TEST(StreamSettings, PauseFramesFromTheEnvironmentValue)
{
    struct Case {
        const char *value;
        std::uint64_t frames;
    };
    // Rejected values give 12, so the accepted ones differ from 12 to be told apart. Zero is a
    // valid pause and not a sign of absence. The last two rows are the largest 64-bit value and
    // the one after it, which no longer fits.
    const std::vector<Case> cases{
        {nullptr, 12},
        {"+20", 20},
        {"20", 20},
        {"0", 0},
        {"-3", 12},
        {"abc", 12},
        {"", 12},
        {"+", 12},
        {"-", 12},
        {" 5", 12},
        {"5 ", 12},
        {"12a", 12},
        {"++5", 12},
        {"18446744073709551615", 18446744073709551615u},
        {"18446744073709551616", 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stream::parse_pause_frames(c.value), c.frames) << (c.value ? c.value : "absent");
}

TEST(StreamSettings, StableFramesFromSeconds)
{
    struct Case {
        double seconds;
        std::uint64_t frames;
    };
    // 0.5 s is 6.25 frames and gives 6, while 8 s is 100 frames and is cut to 99. The upper limit
    // keeps 100 - k, the step of the window start, above zero.
    const std::vector<Case> cases{
        {1.5, 19},   {0.5, 6},
        {0.04, 1},   {0.0, 1},
        {-2.0, 1},   {std::numeric_limits<double>::quiet_NaN(), 1},
        {7.92, 99},  {8.0, 99},
        {1e300, 99}, {std::numeric_limits<double>::infinity(), 99},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stream::stable_frames_for(c.seconds), c.frames) << c.seconds;
    const tokenizer::Tokenizer vocabulary = engine::scripted::small_vocabulary();
    SessionScorer scorer;
    const engine::Decoder decoder(scorer, vocabulary, engine::scripted::small_settings());
    // Uses the default pause, which may come from the environment; the stability length does not
    // depend on it.
    EXPECT_EQ(Stream(decoder, 1.5).stable_frames(), 19u);
}

} // namespace
