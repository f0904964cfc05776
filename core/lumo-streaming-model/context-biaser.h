#pragma once

// The transcriber's key-term biaser: it makes the decoder prefer the user's key terms.
//
// Each key term is tokenised under its spellings (variants_for_term) and each token sequence is
// stored in a trie (add_token_sequence). While a segment is decoded the biaser follows the
// tokens fed to the decoder (advance) and keeps every trie node the decoded tokens may stand on;
// before each token is picked it adds to the logit of every token that would continue a term
// from one of those nodes (apply) the bonus of the depth that token reaches:
//   bonus(depth) = (ln(depth) + 1) * boost    (boost 2.0: 2.0, 3.3863, 4.1972, 4.7726, ...)
// A token that continues several matches gets the largest of their bonuses once, never their
// sum. The root is always among the nodes followed, so the first token of every term is
// favoured at every step. There is no end-of-term mark: a node is rewarded whether or not a
// term ends there.
//
// Use, per set of key terms:
//   biaser.clear();
//   biaser.set_boost(keyterm_boost);
//   for (const auto &variant : ContextBiaser::variants_for_term(term))
//       biaser.add_token_sequence(model.text_to_tokens(variant));   // empty ones add nothing
// and, per decode: reset(), then for every step apply() on the step's logits before the token is
// chosen and advance() with the token the decoder is fed next (LumoStreamingModel::decode_full
// does this when handed the biaser). A biaser with no sequence (sequence_count() 0) changes
// nothing: apply and advance return at once; the transcriber then hands decoding no biaser.
//
// Token ids are the model's vocabulary ids; apply ignores ids outside [0, vocab_size) and a null
// logits row. Nothing here fails on valid input.
//
// Threads: not locked. The transcriber changes and uses it only under its key-terms mutex.

#include "token-biaser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class ContextBiaser : public TokenBiaser {
public:
    // One trie node: the next tokens of the sequences through it, and its distance from the
    // root (the root has depth 0).
    struct Node {
        std::unordered_map<int32_t, int32_t> children; // token id -> index in nodes()
        int32_t depth = 0;
    };

    // The boost a new biaser has.
    static constexpr float kDefaultBoost = 2.0f;

    // Only the root, following the root, no sequence, boost kDefaultBoost.
    ContextBiaser();

    // The spellings under which a term is tokenised: none for a term of blanks and tabs only; the
    // term trimmed of blanks and tabs when it begins with the word marker "\u2581"; otherwise the
    // trimmed term and then the same preceded by one blank (its word-initial spelling).
    static std::vector<std::string> variants_for_term(const std::string &term);

    // Inserts `tokens` into the trie; an empty sequence changes nothing. A sequence already
    // present leaves the trie as it was but is counted again.
    void add_token_sequence(const std::vector<int32_t> &tokens);
    // Back to the root only, following the root, no sequence; the boost stays.
    void clear();

    // TokenBiaser: follow the root only; add the bonuses to logits[0 .. vocab_size - 1]; follow
    // `token` (from every node followed, plus the root).
    void reset() override;
    void apply(float *logits, int vocab_size) override;
    void advance(int token) override;

    // (ln(depth) + 1) * boost in single precision; 0 for a depth below 1.
    float bonus_for_depth(int32_t depth) const;
    // Rebuilds the bonus table (max_depth() + 2 entries, by depth) when the deepest node or the
    // boost changed since it was built. apply does this itself.
    void ensure_depth_bonuses();
    // The bonus apply would add to `token` now: the largest bonus of the nodes it reaches from
    // the nodes followed; 0 when it reaches none.
    float bonus_for_token(int32_t token) const;

    float boost() const { return boost_; }
    void set_boost(float boost) { boost_ = boost; }
    // Sequences added since construction or the last clear (repeats counted).
    uint64_t sequence_count() const { return sequence_count_; }
    // The greatest depth in the trie (0 with the root only).
    int32_t max_depth() const { return max_depth_; }
    // The trie; index 0 is the root.
    const std::vector<Node> &nodes() const { return nodes_; }
    // The nodes the tokens followed since the last reset may stand on: the root first, then the
    // child over the last token of each node followed before, in that node's order (so the
    // match begun last comes right after the root). No node occurs twice.
    const std::vector<int32_t> &active_states() const { return active_states_; }
    // Bonus by depth as last built by ensure_depth_bonuses (empty until then and after clear).
    const std::vector<float> &depth_bonuses() const { return depth_bonuses_; }

private:
    std::vector<Node> nodes_;
    std::vector<int32_t> active_states_;
    // Scratch lists of advance and apply, kept so that a step allocates only while they grow.
    std::vector<int32_t> next_states_;
    std::vector<std::pair<int32_t, float>> candidates_;
    std::vector<float> depth_bonuses_;
    float cached_boost_ = 0.0f;
    int32_t max_depth_ = 0;
    uint64_t sequence_count_ = 0;
    float boost_ = kDefaultBoost;
};
