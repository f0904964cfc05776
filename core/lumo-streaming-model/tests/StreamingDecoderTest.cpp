// The decoder on the generated models, whose decoder is a next-token table picked by the
// memory's mean level: greedy decoding, the verification of candidate tokens, the token limit,
// the key-term biaser's calls, and failures (a mismatched decoder, a run that fails part way).

#include "StreamingTestModels.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstdlib>

namespace {

using namespace lumo_test;

// The fixture drives one model and one state through the stages of a segment. segment() clears the
// state, feeds audio whose level picks the route, encodes it to the end and resets the decoder;
// decode() then runs decode_full on that state, and cached_tokens() reads back what the run left
// in the self-attention caches. A test has to call segment() before decode(), and calls it again
// before another decoding, since a decoding leaves its tokens in the caches.
class StreamingDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { model_ = load_variant("valid"); }

    // A segment of `frames` memory frames of the given route.
    void segment(int route, int frames)
    {
        state_.reset(model_->config);
        ASSERT_EQ(feed(*model_, state_, audio(kRouteLevel[route], frames)), 0);
        // The final flag releases the look-ahead frames as well. Without it the last
        // total_lookahead frames would be held back, and the length check below would fail.
        ASSERT_EQ(model_->encode(&state_, true, nullptr), 0);
        // An ASSERT leaves this helper but not the calling test, which runs on with the state as
        // it stands.
        ASSERT_EQ(state_.memory_len, frames);
        model_->decoder_reset(&state_);
    }

    // decode_full's tokens; the test fails on a non-zero result.
    std::vector<int> decode(const std::vector<int> &candidates, TokenBiaser *biaser = nullptr)
    {
        int *tokens = nullptr;
        // The count starts at -1, so a call that reports success without setting it gives an empty
        // vector below instead of a huge range.
        int count = -1;
        // An empty candidate list goes in as a null pointer with a count of 0, which asks for
        // plain greedy decoding.
        const int result = model_->decode_full(&state_, candidates.empty() ? nullptr : candidates.data(),
                                               static_cast<int>(candidates.size()), &tokens, &count, biaser);
        EXPECT_EQ(result, 0);
        std::vector<int> decoded(tokens, tokens + std::max(count, 0));
        if (count == 0) {
            EXPECT_EQ(tokens, nullptr);
        }
        // The caller owns the array and releases it with free. The null pointer of an empty result
        // needs no branch, as free ignores it.
        std::free(tokens);
        return decoded;
    }

    // The tokens held in the self-attention caches: the keys of layer 0, head 0 hold each
    // token's id at its position.
    std::vector<int> cached_tokens() const
    {
        std::vector<int> tokens;
        const size_t head_dim = model_->config.head_dim;
        // Layer 0, head 0 comes first in the flat cache, so position s starts at s * head_dim.
        // With a head_dim of 4, the token at position 2 is read from index 8.
        for (int s = 0; s < state_.self_len; ++s)
            tokens.push_back(static_cast<int>(state_.k_self[s * head_dim]));
        return tokens;
    }

    std::unique_ptr<LumoStreamingModel> model_;
    LumoStreamingState state_;
};

// Routes 0 to 2 end by themselves, so the whole token list can be compared. Route 3 has no end and
// is cut by the token limit, which makes its length part of the expectation.
TEST_F(StreamingDecoderTest, GreedyDecodingFollowsEachRoutesTable)
{
    for (int route = 0; route < 3; ++route) {
        // The trace adds the route number to a failure message, which would otherwise name the
        // same line for the three routes.
        SCOPED_TRACE(route);
        segment(route, 100);
        const auto tokens = decode({});
        EXPECT_EQ(tokens, greedy_tokens(route));
        EXPECT_EQ(model_->tokens_to_text({tokens.begin(), tokens.end()}),
                  expected()["routes"][route]["text"].get<std::string>());
    }
    // The loop route never ends by itself: 100 memory frames allow 13 tokens.
    segment(3, 100);
    EXPECT_EQ(decode({}), std::vector<int>(13, expected()["routes"][3]["loop_token"].get<int>()));
}

TEST_F(StreamingDecoderTest, TextOfTheHelloThereRouteDropsSpecialTokens)
{
    segment(2, 100);
    const auto tokens = decode({});
    // The text is spelled out here instead of being taken from expected(), so a mistake in the
    // generated expectations would not pass unseen. It also covers a character outside ASCII.
    EXPECT_EQ(model_->tokens_to_text({tokens.begin(), tokens.end()}), "hello there café");
}

TEST_F(StreamingDecoderTest, TokenLimitFollowsTheMemoryLength)
{
    struct Limit {
        int frames;
        size_t tokens;
    };
    // 6.5 tokens for every 50 memory frames, the ceiling taken, at most max_seq_len (32).
    for (const auto &limit : {Limit{1, 1}, Limit{10, 2}, Limit{50, 7}, Limit{100, 13}, Limit{1000, 32}}) {
        SCOPED_TRACE(limit.frames);
        // Route 3 repeats one token without end, so the result's length shows the limit directly.
        // One frame gives 0.13, rounded up to 1; 10 give 1.3, so 2; 50 give 6.5, so 7; 100 give
        // exactly 13; and 1000 would give 130, which is cut to 32.
        segment(3, limit.frames);
        EXPECT_EQ(decode({}), std::vector<int>(limit.tokens, word("la")));
    }
}

// Candidates and result are kept as words, so the parameter list needs no token ids; the test body
// looks them up with word().
struct Verification {
    const char *name;
    std::vector<const char *> candidates;
    std::vector<const char *> result;
};

// Names the case in test listings (its bytes would otherwise be printed).
void PrintTo(const Verification &value, std::ostream *out)
{
    *out << value.name;
}

// Joining the fixture with WithParamInterface keeps segment(), decode() and cached_tokens()
// available to the parameterised test.
class StreamingVerificationTest : public StreamingDecoderTest, public ::testing::WithParamInterface<Verification> {};

TEST_P(StreamingVerificationTest, KeepsTheAgreedPrefixAndCachesOnlyWhatWasDecoded)
{
    const auto &verification = GetParam();
    std::vector<int> candidates;
    for (const auto *name : verification.candidates)
        candidates.push_back(word(name));
    std::vector<int> result;
    for (const auto *name : verification.result)
        result.push_back(word(name));

    // Route 1 decodes to hello, world and then the end. The five cases expect that same result,
    // since candidates may save work but must not change the outcome.
    segment(1, 100);
    EXPECT_EQ(decode(candidates), result);
    // The caches hold the start token and the result, never a rejected candidate.
    std::vector<int> cached{bos()};
    // The end token is neither returned nor expected in the caches, so hello, world leaves three
    // positions: start, hello, world.
    cached.insert(cached.end(), result.begin(), result.end());
    EXPECT_EQ(cached_tokens(), cached);
}

// The cases differ in where the agreement stops. With yellow, world the first comparison fails,
// and world is dropped along with it and decoded again. With hello, world, there the model
// predicts the end after world, so the third candidate goes. With hello alone, decoding carries on
// from the accepted prefix.
INSTANTIATE_TEST_SUITE_P(
    Candidates, StreamingVerificationTest,
    ::testing::Values(Verification{"all_accepted", {"hello", "world"}, {"hello", "world"}},
                      Verification{"first_rejected", {"yellow", "world"}, {"hello", "world"}},
                      Verification{"second_rejected", {"hello", "there"}, {"hello", "world"}},
                      Verification{"prefix_continued", {"hello"}, {"hello", "world"}},
                      Verification{"longer_than_the_model", {"hello", "world", "there"}, {"hello", "world"}}),
    [](const ::testing::TestParamInfo<Verification> &info) { return std::string(info.param.name); });

TEST_F(StreamingDecoderTest, AcceptedCandidatesAreNotHeldToTheLimit)
{
    segment(3, 100); // limit 13
    const std::vector<int> candidates(20, word("la"));
    // The 20 candidates agree with the looping route and are kept whole, although greedy decoding
    // would have stopped at 13.
    EXPECT_EQ(decode(candidates), candidates);
    segment(3, 100);
    // Accepted candidates do count towards the limit when decoding goes on: 5 are accepted and 8
    // more are decoded, which makes 13 and not 18.
    EXPECT_EQ(decode(std::vector<int>(5, word("la"))), std::vector<int>(13, word("la")));
}

TEST_F(StreamingDecoderTest, FirstPredictionEndingTheSegmentGivesNoTokens)
{
    segment(0, 100);
    EXPECT_EQ(decode({}), std::vector<int>{});
    segment(0, 100);
    // The candidate is rejected because the prediction after the start token is already the end.
    // The result is empty, just as without candidates.
    EXPECT_EQ(decode({word("hello")}), std::vector<int>{});
    // The rejected candidate must leave the caches again, so the start token alone remains.
    EXPECT_EQ(cached_tokens(), std::vector<int>{bos()});
}

// Records the calls and gives `favoured` a bonus of 2 while no token has been followed since
// the last reset; optionally breaks the state at the n-th advance.
class RecordingBiaser : public TokenBiaser {
public:
    explicit RecordingBiaser(int favoured) : favoured_(favoured) {}
    void reset() override
    {
        calls.push_back("reset");
        fresh_ = true;
    }
    // The bonus is large enough to turn a decision. On route 1 the first row holds 3.0 for hello
    // and 1.5 for yellow, so a favoured yellow rises to 3.5 and wins.
    void apply(float *logits, int vocab_size) override
    {
        calls.push_back("apply");
        if (fresh_ && favoured_ < vocab_size)
            logits[favoured_] += 2.0f;
    }
    void advance(int token) override
    {
        calls.push_back("advance " + std::to_string(token));
        // A followed token ends the bonus until the next reset, so it touches the first row of a
        // decoding and leaves the later ones as the table gave them.
        fresh_ = false;
        // Advances are counted while a state is set, and the count starts from 1 at the first
        // advance. A break_at of 0 therefore matches nothing.
        if (state_to_break && ++advances_ == break_at)
            state_to_break->cross_kv_valid = false;
    }

    std::vector<std::string> calls;
    // Points at the test's own state and is not owned. Null switches the breaking off.
    LumoStreamingState *state_to_break = nullptr;
    int break_at = 0;

private:
    int favoured_;
    bool fresh_ = true;
    // Not cleared by reset(), so the count runs across restarts of a decoding.
    int advances_ = 0;
};

TEST_F(StreamingDecoderTest, BiaserIsResetAppliedToEveryRowAndAdvancedWithEveryFedToken)
{
    const std::string y = std::to_string(word("yellow"));
    const std::string w = std::to_string(word("world"));
    const std::string h = std::to_string(word("hello"));

    segment(1, 100);
    RecordingBiaser greedy(word("yellow"));
    // The bonus replaces hello by yellow in the first row. The second row is not biased and gives
    // world, as the table does.
    EXPECT_EQ(decode({}, &greedy), (std::vector<int>{word("yellow"), word("world")}));
    // The sequence fixes the contract: a reset first, then one apply for each row of logits, and
    // an advance between two rows with the token fed. The last apply belongs to the row that
    // predicts the end, which is not fed and so brings no advance.
    EXPECT_EQ(greedy.calls,
              (std::vector<std::string>{"reset", "apply", "advance " + y, "apply", "advance " + w, "apply"}));

    // The candidates hello, world: the biased first row predicts yellow, so nothing is accepted;
    // the biaser starts again and follows the new decoding.
    segment(1, 100);
    RecordingBiaser speculative(word("yellow"));
    EXPECT_EQ(decode({word("hello"), word("world")}, &speculative), (std::vector<int>{word("yellow"), word("world")}));
    // The first six calls check the three rows of the start token and both candidates, where the
    // biaser follows the candidates themselves. The second reset discards that path, and the
    // remaining six calls equal those of the greedy run above.
    EXPECT_EQ(speculative.calls,
              (std::vector<std::string>{"reset", "apply", "advance " + h, "apply", "advance " + w, "apply", "reset",
                                        "apply", "advance " + y, "apply", "advance " + w, "apply"}));
}

TEST_F(StreamingDecoderTest, FailureInsideGreedyDecodingIsReturned)
{
    // The looping route does not end by itself and its limit here is 13, so the third advance is
    // certain to be reached.
    segment(3, 100);
    RecordingBiaser biaser(word("la"));
    biaser.state_to_break = &state_;
    biaser.break_at = 3;
    // A non-null marker shows that the output pointer was left alone; null could not be told from
    // the empty result. It is compared but not dereferenced or freed.
    int *tokens = reinterpret_cast<int *>(0x1);
    int count = -1;
    CapturedLog log;
    EXPECT_NE(model_->decode_full(&state_, nullptr, 0, &tokens, &count, &biaser), 0);
    EXPECT_NE(log.text().find("Cross K/V not valid, call compute_cross_kv first"), std::string::npos);
    EXPECT_EQ(tokens, reinterpret_cast<int *>(0x1));
    EXPECT_EQ(count, -1);
}

TEST_F(StreamingDecoderTest, StepsWriteTheTablesLogits)
{
    segment(1, 100);
    // The fill of -1 differs from the table's values, so the count of zeros below proves that the
    // remaining entries were written too.
    std::vector<float> logits(model_->config.vocab_size, -1.0f);
    // No call to compute_cross_kv comes before this, and encoding leaves the keys and values
    // invalid. The step has to compute them itself, which the checks on cross_kv_valid and
    // cross_len confirm.
    ASSERT_EQ(model_->decode_step(&state_, bos(), logits.data()), 0);
    EXPECT_EQ(logits[word("hello")], 3.0f);
    EXPECT_EQ(logits[word("yellow")], 1.5f);
    EXPECT_EQ(std::count(logits.begin(), logits.end(), 0.0f), model_->config.vocab_size - 2);
    EXPECT_TRUE(state_.cross_kv_valid);
    EXPECT_EQ(state_.cross_len, 100);

    const std::vector<int> two{word("hello"), word("world")};
    std::vector<float> rows(2 * model_->config.vocab_size);
    ASSERT_EQ(model_->decode_tokens(&state_, two.data(), 2, rows.data()), 0);
    EXPECT_EQ(rows[word("world")], 3.0f);
    // The rows lie one after the other, vocab_size values each, so the second token's row starts
    // at index vocab_size.
    EXPECT_EQ(rows[model_->config.vocab_size + eos()], 3.0f);
    // Both calls append to the same caches: one position from the step, two from the pair.
    EXPECT_EQ(cached_tokens(), (std::vector<int>{bos(), word("hello"), word("world")}));
}

TEST_F(StreamingDecoderTest, CrossKeysAndValuesProjectTheWholeMemory)
{
    segment(1, 20);
    ASSERT_EQ(model_->compute_cross_kv(&state_), 0);
    const auto &c = model_->config;
    ASSERT_EQ(state_.cross_len, 20);
    // The flat array follows the order layer, head, frame, slot. With depth 2, 2 heads, 20 frames
    // and a head_dim of 4 it holds 320 values.
    ASSERT_EQ(state_.k_cross.size(), static_cast<size_t>(c.depth * c.nheads * 20 * c.head_dim));
    // Layer 1, head 0, frame 7, slot 1: memory channel 1 (the frame index) plus the layer.
    const size_t at = ((1 * c.nheads + 0) * 20 + 7) * c.head_dim + 1;
    // The index is ((1 * 2 + 0) * 20 + 7) * 4 + 1 = 189. Frame 7 on layer 1 gives 7 + 1 = 8 as the
    // key, and the value is its negative.
    EXPECT_EQ(state_.k_cross[at], 7.0f + 1.0f);
    EXPECT_EQ(state_.v_cross[at], -8.0f);
}

TEST_F(StreamingDecoderTest, EmptyMemoryEndsAtOnce)
{
    state_.reset(model_->config);
    int *tokens = reinterpret_cast<int *>(0x1);
    int count = -1;
    // A reset state without audio has no memory. That counts as success with no tokens, and both
    // markers must be overwritten.
    EXPECT_EQ(model_->decode_full(&state_, nullptr, 0, &tokens, &count, nullptr), 0);
    EXPECT_EQ(tokens, nullptr);
    EXPECT_EQ(count, 0);

    std::vector<float> logits(model_->config.vocab_size, 5.0f);
    ASSERT_EQ(model_->decode_step(&state_, bos(), logits.data()), 0);
    std::vector<float> expected_logits(model_->config.vocab_size, 0.0f);
    // Without memory the step puts its one non-zero logit on the end token, so a caller that picks
    // the largest value stops at once.
    expected_logits[eos()] = 1.0f;
    EXPECT_EQ(logits, expected_logits);
}

TEST_F(StreamingDecoderTest, RefusedArguments)
{
    segment(1, 10);
    std::vector<float> logits(model_->config.vocab_size);
    int *tokens = nullptr;
    int count = 0;
    const int token = bos();
    CapturedLog log;
    EXPECT_EQ(model_->decode_step(nullptr, token, logits.data()), 1);
    EXPECT_EQ(model_->decode_tokens(&state_, nullptr, 1, logits.data()), 1);
    EXPECT_EQ(model_->decode_tokens(&state_, &token, 0, logits.data()), 1);
    EXPECT_EQ(model_->decode_step(&state_, token, nullptr), 1);
    EXPECT_EQ(model_->decode_full(nullptr, nullptr, 0, &tokens, &count, nullptr), 1);
    EXPECT_EQ(model_->decode_full(&state_, nullptr, 0, nullptr, &count, nullptr), 1);
    std::vector<float> rows;
    // The cross keys and values are still missing at this point, because the calls above were
    // refused before any of them was computed.
    EXPECT_EQ(model_->run_decoder_with_cross_kv(&state_, {token}, rows), 1);
    // Several messages are alike, so their order ties each one to its call.
    EXPECT_TRUE(holds_in_order(log.text(), {"State is null\n", "Tokens is null or empty\n", "Tokens is null or empty\n",
                                            "Logits output is null\n", "State is null\n", "Output pointers are null\n",
                                            "Cross K/V not valid, call compute_cross_kv first\n"}));
    // A null state has to be tolerated here; the check is that the call returns.
    model_->decoder_reset(nullptr);
}

TEST(StreamingDecoderMismatchTest, DecoderWithFewerLogitsThanTheVocabularyFails)
{
    const auto model = load_variant("mismatched-vocab");
    LumoStreamingState state;
    state.reset(model->config);
    ASSERT_EQ(feed(*model, state, audio(kRouteLevel[1], 20)), 0);
    ASSERT_EQ(model->encode(&state, true, nullptr), 0);
    // The decoder gives as many logits as there are tokens, while this variant's configuration
    // claims a larger vocabulary. The message must name both numbers.
    const int vocab = expected()["tokens"]["count"].get<int>();
    CapturedLog log;
    int *tokens = reinterpret_cast<int *>(0x1);
    int count = -1;
    // A failed run gives -1, in contrast to the 1 given for refused arguments, and leaves both
    // outputs unwritten.
    EXPECT_EQ(model->decode_full(&state, nullptr, 0, &tokens, &count, nullptr), -1);
    EXPECT_EQ(tokens, reinterpret_cast<int *>(0x1));
    std::vector<float> logits(model->config.vocab_size);
    EXPECT_EQ(model->decode_step(&state, bos(), logits.data()), -1);
    EXPECT_NE(log.text().find("Model output logits holds " + std::to_string(vocab) + " values of type 1, expected " +
                              std::to_string(model->config.vocab_size)),
              std::string::npos);
}

// The key names the changed configuration entry and also serves as the test's name, so it has to
// be unique and fit for a gtest name.
struct CrossMismatch {
    const char *key;
    int value;
    std::string message;
};

void PrintTo(const CrossMismatch &value, std::ostream *out)
{
    *out << value.key;
}

class StreamingCrossMismatchTest : public ::testing::TestWithParam<CrossMismatch> {};

// The cross-attention projection gives [2, 1, 2, L, 4]; a configuration that says otherwise
// makes decoding fail before any value is copied.
TEST_P(StreamingCrossMismatchTest, CrossKeysOfAnotherShapeFailDecoding)
{
    const auto &mismatch = GetParam();
    // Declared before the model, so it is destroyed after it and the files outlast the sessions
    // that came from them.
    ScratchFolder folder;
    const auto model = load_changed(folder, mismatch.key, mismatch.value);
    LumoStreamingState state;
    state.reset(model->config);
    ASSERT_EQ(feed(*model, state, audio(kRouteLevel[1], 20)), 0);
    ASSERT_EQ(model->encode(&state, true, nullptr), 0);
    CapturedLog log;
    int *tokens = nullptr;
    int count = -1;
    EXPECT_EQ(model->decode_full(&state, nullptr, 0, &tokens, &count, nullptr), -1);
    // The precise shape message comes first, then the general one from the decoding that gave up.
    EXPECT_TRUE(holds_in_order(log.text(), {mismatch.message, "Failed to compute cross K/V"}));
    EXPECT_EQ(count, -1);
    // A failed projection must not leave a state that looks ready, so the flag stays false and no
    // keys are stored.
    EXPECT_FALSE(state.cross_kv_valid);
    EXPECT_TRUE(state.k_cross.empty());
}

// Each case changes one dimension and leaves the model files alone, so the files' real shape
// contradicts the configuration in a single place: 2 heads against 3, 4 slots against 2, or 2
// layers against 3.
INSTANTIATE_TEST_SUITE_P(
    Config, StreamingCrossMismatchTest,
    ::testing::Values(
        CrossMismatch{
            "nheads", 3,
            "Model output k_cross has shape [2, 1, 2, 20, 4] and v_cross [2, 1, 2, 20, 4], expected [2, 1, 3, "
            "L, 4]"},
        CrossMismatch{"head_dim", 2, "expected [2, 1, 2, L, 2]"},
        CrossMismatch{"depth", 3, "expected [3, 1, 2, L, 4]"}),
    [](const ::testing::TestParamInfo<CrossMismatch> &info) { return std::string(info.param.key); });

TEST(StreamingDecoderTokenizerTest, ModelWithoutTokenizerConvertsNothing)
{
    // The model is constructed but not loaded. Both conversions then give empty results instead of
    // raising an error.
    LumoStreamingModel model(false, {}, "");
    EXPECT_EQ(model.text_to_tokens("hello"), std::vector<int>{});
    EXPECT_EQ(model.tokens_to_text({1, 2}), "");
}

} // namespace
