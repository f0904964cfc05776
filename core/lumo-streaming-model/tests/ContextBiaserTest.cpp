// The key-term biaser: its trie, the spellings of a term, the bonus by depth, the bonuses one
// row of logits gets after a run of decoded tokens, the trie nodes it follows, and decoding of
// the generated models (tools/lumo-models) through LumoStreamingModel::decode_full with key
// terms tokenised by the model's tokenizer.

#include "context-biaser.h"

#include "StreamingTestModels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace lumo_test;

// The bonus of depths 0 to 5 with the default boost 2.0: (ln(depth) + 1) * 2.
constexpr float kBonus[] = {0.0f, 2.0f, 3.3863f, 4.1972f, 4.7726f, 5.2189f};
constexpr float kTolerance = 1e-4f;

// The node reached from the root over `path`, or -1.
int32_t node_at(const ContextBiaser &biaser, const std::vector<int32_t> &path)
{
    int32_t node = 0;
    for (const int32_t token : path) {
        const auto &children = biaser.nodes()[node].children;
        const auto found = children.find(token);
        if (found == children.end())
            return -1;
        node = found->second;
    }
    return node;
}

TEST(ContextBiaserTest, NewBiaserHoldsTheRootOnly)
{
    const ContextBiaser biaser;
    ASSERT_EQ(biaser.nodes().size(), 1u);
    EXPECT_TRUE(biaser.nodes()[0].children.empty());
    EXPECT_EQ(biaser.nodes()[0].depth, 0);
    EXPECT_EQ(biaser.active_states(), std::vector<int32_t>{0});
    EXPECT_EQ(biaser.sequence_count(), 0u);
    EXPECT_EQ(biaser.max_depth(), 0);
    EXPECT_EQ(biaser.boost(), 2.0f);
    EXPECT_TRUE(biaser.depth_bonuses().empty());
}

TEST(ContextBiaserTest, SequencesShareTheirPrefixesAndRepeatsAreCountedOnly)
{
    ContextBiaser biaser;
    biaser.add_token_sequence({10, 11});
    biaser.add_token_sequence({10, 11, 12});
    biaser.add_token_sequence({20});
    ASSERT_EQ(biaser.nodes().size(), 5u); // root, 10, 10-11, 10-11-12, 20
    EXPECT_EQ(biaser.sequence_count(), 3u);
    EXPECT_EQ(biaser.max_depth(), 3);
    EXPECT_EQ(biaser.nodes()[node_at(biaser, {10, 11, 12})].depth, 3);
    EXPECT_EQ(biaser.nodes()[node_at(biaser, {20})].depth, 1);

    // The same term again, and an empty one: the trie stays, only a real sequence is counted.
    biaser.add_token_sequence({10, 11, 12});
    biaser.add_token_sequence({});
    EXPECT_EQ(biaser.nodes().size(), 5u);
    EXPECT_EQ(biaser.sequence_count(), 4u);
    EXPECT_EQ(biaser.max_depth(), 3);
}

TEST(ContextBiaserTest, ClearKeepsTheBoostOnly)
{
    ContextBiaser biaser;
    biaser.set_boost(3.5f);
    biaser.add_token_sequence({10, 11, 12});
    biaser.advance(10);
    std::vector<float> logits(20, 0.0f);
    biaser.apply(logits.data(), 20);
    ASSERT_FALSE(biaser.depth_bonuses().empty());

    biaser.clear();
    EXPECT_EQ(biaser.nodes().size(), 1u);
    EXPECT_TRUE(biaser.nodes()[0].children.empty());
    EXPECT_EQ(biaser.active_states(), std::vector<int32_t>{0});
    EXPECT_TRUE(biaser.depth_bonuses().empty());
    EXPECT_EQ(biaser.max_depth(), 0);
    EXPECT_EQ(biaser.sequence_count(), 0u);
    EXPECT_EQ(biaser.boost(), 3.5f);

    // Cleared, it biases nothing until new sequences come.
    std::vector<float> after(20, 0.0f);
    biaser.apply(after.data(), 20);
    EXPECT_EQ(after, std::vector<float>(20, 0.0f));
}

struct Variants {
    const char *name;
    std::string term;
    std::vector<std::string> variants;
};

void PrintTo(const Variants &value, std::ostream *out)
{
    *out << value.name;
}

class ContextBiaserVariantsTest : public ::testing::TestWithParam<Variants> {};

TEST_P(ContextBiaserVariantsTest, SpellingsOfATerm)
{
    EXPECT_EQ(ContextBiaser::variants_for_term(GetParam().term), GetParam().variants);
}

INSTANTIATE_TEST_SUITE_P(Terms, ContextBiaserVariantsTest,
                         ::testing::Values(Variants{"plain", "yellow", {"yellow", " yellow"}},
                                           Variants{"trimmed", " \tyellow\t ", {"yellow", " yellow"}},
                                           Variants{
                                               "inner_blank_kept", "yellow world", {"yellow world", " yellow world"}},
                                           Variants{"word_marker", "\u2581yellow", {"\u2581yellow"}},
                                           Variants{"word_marker_after_blanks", "  \u2581yellow ", {"\u2581yellow"}},
                                           Variants{"blanks_only", " \t  ", {}}, Variants{"empty", "", {}}),
                         [](const ::testing::TestParamInfo<Variants> &info) { return std::string(info.param.name); });

TEST(ContextBiaserTest, BonusGrowsWithTheLogarithmOfTheDepth)
{
    ContextBiaser biaser;
    EXPECT_EQ(biaser.bonus_for_depth(-1), 0.0f);
    EXPECT_EQ(biaser.bonus_for_depth(0), 0.0f);
    for (int depth = 1; depth <= 5; ++depth)
        EXPECT_NEAR(biaser.bonus_for_depth(depth), kBonus[depth], kTolerance) << depth;
    biaser.set_boost(0.5f);
    EXPECT_NEAR(biaser.bonus_for_depth(3), kBonus[3] / 4, kTolerance);
}

TEST(ContextBiaserTest, BonusTableFollowsTheDeepestNodeAndTheBoost)
{
    ContextBiaser biaser;
    biaser.add_token_sequence({10, 11});
    biaser.ensure_depth_bonuses();
    ASSERT_EQ(biaser.depth_bonuses().size(), 4u); // depths 0 to max_depth + 1
    EXPECT_EQ(biaser.depth_bonuses()[0], 0.0f);
    EXPECT_NEAR(biaser.depth_bonuses()[3], kBonus[3], kTolerance);

    // A deeper sequence and a new boost each make the table stale.
    biaser.add_token_sequence({20, 21, 22, 23});
    biaser.ensure_depth_bonuses();
    ASSERT_EQ(biaser.depth_bonuses().size(), 6u);
    EXPECT_NEAR(biaser.depth_bonuses()[5], kBonus[5], kTolerance);
    biaser.set_boost(1.0f);
    biaser.ensure_depth_bonuses();
    EXPECT_NEAR(biaser.depth_bonuses()[5], kBonus[5] / 2, kTolerance);

    // apply builds the table with the boost in force.
    biaser.set_boost(4.0f);
    std::vector<float> logits(30, 0.0f);
    biaser.apply(logits.data(), 30);
    EXPECT_NEAR(logits[10], 2 * kBonus[1], kTolerance);
}

// One row of logits after a run of decoded tokens: which tokens get which bonus.
struct Biasing {
    const char *name;
    std::vector<std::vector<int32_t>> sequences;
    std::vector<int32_t> decoded;                   // advanced one by one after reset
    std::vector<std::pair<int32_t, float>> bonuses; // every token that gets one; all others none
    int vocab_size = 40;
    float boost = 2.0f;
};

void PrintTo(const Biasing &value, std::ostream *out)
{
    *out << value.name;
}

class ContextBiaserApplyTest : public ::testing::TestWithParam<Biasing> {};

TEST_P(ContextBiaserApplyTest, AddsTheLargestBonusOfEachContinuingToken)
{
    const auto &biasing = GetParam();
    ContextBiaser biaser;
    biaser.set_boost(biasing.boost);
    for (const auto &sequence : biasing.sequences)
        biaser.add_token_sequence(sequence);
    biaser.reset();
    for (const int32_t token : biasing.decoded)
        biaser.advance(token);

    // Distinct starting values, so that a bonus written to the wrong token shows.
    std::vector<float> logits(biasing.vocab_size);
    for (size_t t = 0; t < logits.size(); ++t)
        logits[t] = static_cast<float>(t) * 0.5f;
    const std::vector<float> before = logits;
    biaser.apply(logits.data(), biasing.vocab_size);

    std::vector<float> expected_bonus(logits.size(), 0.0f);
    for (const auto &[token, bonus] : biasing.bonuses)
        expected_bonus[token] = bonus;
    for (size_t t = 0; t < logits.size(); ++t) {
        EXPECT_NEAR(logits[t] - before[t], expected_bonus[t], kTolerance) << "token " << t;
        EXPECT_NEAR(biaser.bonus_for_token(static_cast<int32_t>(t)), expected_bonus[t], kTolerance) << "token " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ContextBiaserApplyTest,
    ::testing::Values(
        Biasing{"first_tokens_of_every_term", {{10, 11, 12}, {20}}, {}, {{10, kBonus[1]}, {20, kBonus[1]}}},
        Biasing{"bonus_grows_along_a_term", {{10, 11, 12, 13}}, {10, 11, 12}, {{10, kBonus[1]}, {13, kBonus[4]}}},
        // 12 continues 10-11 at depth 3 and starts a term at depth 1: the larger bonus, once.
        Biasing{"largest_bonus_not_the_sum", {{10, 11, 12}, {12}}, {10, 11}, {{10, kBonus[1]}, {12, kBonus[3]}}},
        // The same, the term that starts with the token added first.
        Biasing{"largest_bonus_whatever_the_order", {{12}, {10, 11, 12}}, {10, 11}, {{10, kBonus[1]}, {12, kBonus[3]}}},
        // Three matches under way (root, 10, 10-10): 10 continues two, 30 two, the deeper wins.
        Biasing{"deepest_of_the_matches", {{10, 10, 30}, {10, 30}}, {10, 10}, {{10, kBonus[2]}, {30, kBonus[3]}}},
        // After the short word the continuation of the longer one is still rewarded.
        Biasing{
            "shared_prefix_short_word_done", {{10, 11}, {10, 11, 12}}, {10, 11}, {{10, kBonus[1]}, {12, kBonus[3]}}},
        Biasing{"shared_prefix_within", {{10, 11}, {10, 11, 12}}, {10}, {{10, kBonus[1]}, {11, kBonus[2]}}},
        // A token no term continues drops every match; the terms start afresh.
        Biasing{"mismatch_starts_afresh", {{10, 11, 12}}, {10, 11, 25}, {{10, kBonus[1]}}},
        Biasing{"term_completed", {{10, 11}}, {10, 11}, {{10, kBonus[1]}}},
        Biasing{"outside_the_vocabulary_skipped",
                {{-1}, {39}, {40}, {41, 5}, {5, 40}},
                {5},
                {{5, kBonus[1]}, {39, kBonus[1]}},
                40},
        Biasing{"other_boost", {{10, 11}}, {10}, {{10, kBonus[1] * 0.75f}, {11, kBonus[2] * 0.75f}}, 40, 1.5f},
        Biasing{"no_sequences", {}, {10, 11}, {}}),
    [](const ::testing::TestParamInfo<Biasing> &info) { return std::string(info.param.name); });

TEST(ContextBiaserTest, NullLogitsAreIgnored)
{
    ContextBiaser biaser;
    biaser.add_token_sequence({10});
    biaser.apply(nullptr, 40);
    EXPECT_EQ(biaser.bonus_for_token(10), kBonus[1]);
}

TEST(ContextBiaserTest, AdvanceKeepsTheRootFirstAndTheChildrenInTheOrderOfTheirParents)
{
    ContextBiaser biaser;
    biaser.add_token_sequence({1, 2, 3});
    biaser.add_token_sequence({2, 3, 4});
    biaser.add_token_sequence({3, 4, 5});
    biaser.reset();
    biaser.advance(1);
    EXPECT_EQ(biaser.active_states(), (std::vector<int32_t>{0, node_at(biaser, {1})}));
    // The root's child, the newest match, comes right after the root; the matches under way
    // follow in their order.
    biaser.advance(2);
    EXPECT_EQ(biaser.active_states(), (std::vector<int32_t>{0, node_at(biaser, {2}), node_at(biaser, {1, 2})}));
    biaser.advance(3);
    EXPECT_EQ(biaser.active_states(),
              (std::vector<int32_t>{0, node_at(biaser, {3}), node_at(biaser, {2, 3}), node_at(biaser, {1, 2, 3})}));
    // No term starts with 4 and 1-2-3 ends here; the two other matches go on.
    biaser.advance(4);
    EXPECT_EQ(biaser.active_states(), (std::vector<int32_t>{0, node_at(biaser, {3, 4}), node_at(biaser, {2, 3, 4})}));
    biaser.advance(9);
    EXPECT_EQ(biaser.active_states(), std::vector<int32_t>{0});

    // The states survive until the next reset, which goes back to the root.
    biaser.advance(1);
    ASSERT_EQ(biaser.active_states().size(), 2u);
    biaser.reset();
    EXPECT_EQ(biaser.active_states(), std::vector<int32_t>{0});
}

TEST(ContextBiaserTest, WithoutSequencesNothingHappens)
{
    ContextBiaser biaser;
    biaser.add_token_sequence({});
    std::vector<float> logits(40, 1.0f);
    biaser.reset();
    biaser.apply(logits.data(), 40);
    biaser.advance(10);
    biaser.apply(logits.data(), 40);
    EXPECT_EQ(logits, std::vector<float>(40, 1.0f));
    EXPECT_EQ(biaser.active_states(), std::vector<int32_t>{0});
    EXPECT_TRUE(biaser.depth_bonuses().empty());
    EXPECT_EQ(biaser.bonus_for_token(10), 0.0f);
}

// The generated models: decoding a segment of the hello-world route, whose first row puts 3.0
// on "▁hello" and 1.5 on "▁yellow", with key terms compiled as the transcriber does: every
// spelling of every term through the model's tokenizer, the ones that give tokens added.
class ContextBiaserDecodeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model_ = load_variant("valid");
        state_.reset(model_->config);
        ASSERT_EQ(feed(*model_, state_, audio(kRouteLevel[1], 100)), 0);
        ASSERT_EQ(model_->encode(&state_, true, nullptr), 0);
    }

    void compile(const std::vector<std::string> &terms, float boost)
    {
        biaser_.clear();
        biaser_.set_boost(boost);
        for (const auto &term : terms) {
            for (const auto &variant : ContextBiaser::variants_for_term(term)) {
                const auto tokens = model_->text_to_tokens(variant);
                if (!tokens.empty())
                    biaser_.add_token_sequence({tokens.begin(), tokens.end()});
            }
        }
    }

    std::vector<int> decode(const std::vector<int> &candidates, TokenBiaser *biaser)
    {
        model_->decoder_reset(&state_);
        int *tokens = nullptr;
        int count = -1;
        EXPECT_EQ(model_->decode_full(&state_, candidates.empty() ? nullptr : candidates.data(),
                                      static_cast<int>(candidates.size()), &tokens, &count, biaser),
                  0);
        std::vector<int> decoded(tokens, tokens + std::max(count, 0));
        std::free(tokens);
        return decoded;
    }

    std::string text(const std::vector<int> &tokens) { return model_->tokens_to_text({tokens.begin(), tokens.end()}); }

    std::unique_ptr<LumoStreamingModel> model_;
    LumoStreamingState state_;
    ContextBiaser biaser_;
};

TEST_F(ContextBiaserDecodeTest, KeyTermIsStoredUnderBothSpellings)
{
    compile({" yellow "}, 2.0f);
    // " yellow" is the one word token; "yellow" without its blank falls back to six byte tokens.
    const auto spelled = model_->text_to_tokens("yellow");
    ASSERT_EQ(spelled.size(), 6u);
    EXPECT_EQ(biaser_.sequence_count(), 2u);
    EXPECT_EQ(biaser_.nodes().size(), 1u + 1u + 6u);
    EXPECT_EQ(biaser_.nodes()[node_at(biaser_, {word("yellow")})].depth, 1);
    EXPECT_EQ(biaser_.nodes()[node_at(biaser_, {spelled.begin(), spelled.end()})].depth, 6);
    EXPECT_EQ(biaser_.max_depth(), 6);
}

TEST_F(ContextBiaserDecodeTest, KeyTermWinsGreedyDecoding)
{
    const std::vector<int> unbiased{word("hello"), word("world")};
    EXPECT_EQ(decode({}, nullptr), unbiased);

    compile({"yellow"}, 2.0f);
    const auto tokens = decode({}, &biaser_);
    EXPECT_EQ(tokens, (std::vector<int>{word("yellow"), word("world")}));
    EXPECT_EQ(text(tokens), "yellow world");
}

TEST_F(ContextBiaserDecodeTest, KeyTermOverturnsADraftOfTheUnbiasedText)
{
    compile({"yellow"}, 2.0f);
    EXPECT_EQ(decode({word("hello"), word("world")}, &biaser_), (std::vector<int>{word("yellow"), word("world")}));
    // A draft of the biased text is confirmed whole.
    EXPECT_EQ(decode({word("yellow"), word("world")}, &biaser_), (std::vector<int>{word("yellow"), word("world")}));
}

TEST_F(ContextBiaserDecodeTest, BonusMustExceedTheLogitGap)
{
    // "▁yellow" trails "▁hello" by 1.5; at depth 1 the bonus is the boost itself.
    compile({"yellow"}, 1.4f);
    EXPECT_EQ(decode({}, &biaser_), (std::vector<int>{word("hello"), word("world")}));
    compile({"yellow"}, 1.6f);
    EXPECT_EQ(decode({}, &biaser_), (std::vector<int>{word("yellow"), word("world")}));
}

TEST_F(ContextBiaserDecodeTest, WithoutKeyTermsDecodingIsUnbiased)
{
    compile({}, 2.0f);
    EXPECT_EQ(decode({}, &biaser_), (std::vector<int>{word("hello"), word("world")}));
    compile({" ", "\t"}, 2.0f);
    EXPECT_EQ(biaser_.sequence_count(), 0u);
    EXPECT_EQ(decode({}, &biaser_), (std::vector<int>{word("hello"), word("world")}));
}

TEST_F(ContextBiaserDecodeTest, TermOfTwoWordsIsFollowedToItsEnd)
{
    // "▁yellow ▁world": the second word gets the depth-2 bonus after the first, and the end
    // token still wins after it (the term's first token gets only 2.0 against 3.0).
    compile({"yellow world"}, 2.0f);
    EXPECT_EQ(decode({}, &biaser_), (std::vector<int>{word("yellow"), word("world")}));
    EXPECT_EQ(biaser_.active_states(), (std::vector<int32_t>{0, node_at(biaser_, {word("yellow"), word("world")})}));
}

} // namespace
