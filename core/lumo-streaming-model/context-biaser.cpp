/*
 * Stores token sequences in a trie and raises the logits of tokens that would continue one of
 * them. The nodes sit in one vector and refer to each other by index. advance moves the set of
 * followed nodes along the token just fed, and apply reads that set to find the tokens and their
 * depth bonuses. reset restarts the following but keeps the trie, while clear drops both.
 */
#include "context-biaser.h"

#include "string-utils.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kRoot = 0;
// The tokenizer's word marker, U+2581, in UTF-8.
constexpr char kWordMarker[] = "\u2581";
constexpr char kBlanks[] = " \t";

} // namespace

// The root exists from the start, so index 0 is valid even before a sequence is added.
ContextBiaser::ContextBiaser() : nodes_(1), active_states_{kRoot}
{}

std::vector<std::string> ContextBiaser::variants_for_term(const std::string &term)
{
    const std::string trimmed = trim(term, kBlanks);
    if (trimmed.empty())
        return {};
    if (starts_with(trimmed, kWordMarker))
        return {trimmed};
    return {trimmed, " " + trimmed};
}

void ContextBiaser::add_token_sequence(const std::vector<int32_t> &tokens)
{
    if (tokens.empty())
        return;
    // Shared beginnings share nodes: after [5, 7], adding [5, 9] reuses the node for 5 and appends
    // only one for 9, at depth 2.
    int32_t current = kRoot;
    for (const int32_t token : tokens) {
        const auto found = nodes_[current].children.find(token);
        if (found != nodes_[current].children.end()) {
            current = found->second;
            continue;
        }
        const int32_t depth = nodes_[current].depth + 1;
        const auto child = static_cast<int32_t>(nodes_.size());
        // Record the child before appending: the append may move the nodes.
        nodes_[current].children.emplace(token, child);
        nodes_.push_back(Node{{}, depth});
        max_depth_ = std::max(max_depth_, depth);
        current = child;
    }
    ++sequence_count_;
}

void ContextBiaser::clear()
{
    // The followed indices must be reset together with the nodes, or they would point past the
    // single root left.
    nodes_.assign(1, Node{});
    active_states_.assign(1, kRoot);
    depth_bonuses_.clear();
    max_depth_ = 0;
    sequence_count_ = 0;
}

void ContextBiaser::reset()
{
    active_states_.assign(1, kRoot);
}

void ContextBiaser::apply(float *logits, int vocab_size)
{
    if (logits == nullptr || sequence_count_ == 0)
        return;
    ensure_depth_bonuses();
    candidates_.clear();
    // One candidate per continuing token, in the order of first occurrence, with the largest
    // bonus among the states it continues. The children of one state are distinct, so a token
    // met again can only come from a later state: a token some earlier state also continues was
    // already taken in there, with the bonuses of all its states.
    for (size_t i = 0; i < active_states_.size(); ++i) {
        for (const auto &[token, child] : nodes_[active_states_[i]].children) {
            // Keeps the write to logits[token] below inside the row.
            if (token < 0 || token >= vocab_size)
                continue;
            bool seen = false;
            for (size_t j = 0; j < i && !seen; ++j)
                seen = nodes_[active_states_[j]].children.count(token) != 0;
            if (seen)
                continue;
            // Example with boost 2.0: a token reaching depth 1 from the root and depth 2 from a
            // later state gets max(2.0, 3.3863) = 3.3863, once.
            float bonus = depth_bonuses_[nodes_[child].depth];
            for (size_t j = i + 1; j < active_states_.size(); ++j) {
                const auto &later = nodes_[active_states_[j]].children;
                if (const auto found = later.find(token); found != later.end())
                    bonus = std::max(bonus, depth_bonuses_[nodes_[found->second].depth]);
            }
            candidates_.emplace_back(token, bonus);
        }
    }
    for (const auto &[token, bonus] : candidates_)
        logits[token] += bonus;
}

void ContextBiaser::advance(int token)
{
    if (sequence_count_ == 0)
        return;
    next_states_.clear();
    // The root is followed whatever the token was, so a new match can begin at any step. A state
    // without a child for the token drops out.
    next_states_.push_back(kRoot);
    for (const int32_t state : active_states_) {
        const auto &children = nodes_[state].children;
        if (const auto found = children.find(token); found != children.end())
            next_states_.push_back(found->second);
    }
    active_states_.swap(next_states_);
}

float ContextBiaser::bonus_for_depth(int32_t depth) const
{
    // Keeps the logarithm away from 0. At depth 1 it is 0, so the bonus equals the boost.
    if (depth < 1)
        return 0.0f;
    return (std::log(static_cast<float>(depth)) + 1.0f) * boost_;
}

void ContextBiaser::ensure_depth_bonuses()
{
    const auto entries = static_cast<size_t>(max_depth_) + 2;
    // The size stands for the greatest depth: a deepest node at 2 needs 4 entries, for depths 0 to
    // 3.
    if (depth_bonuses_.size() == entries && cached_boost_ == boost_)
        return;
    depth_bonuses_.resize(entries);
    for (size_t depth = 0; depth < entries; ++depth)
        depth_bonuses_[depth] = bonus_for_depth(static_cast<int32_t>(depth));
    cached_boost_ = boost_;
}

float ContextBiaser::bonus_for_token(int32_t token) const
{
    bool found_any = false;
    float best = 0.0f;
    for (const int32_t state : active_states_) {
        const auto &children = nodes_[state].children;
        const auto found = children.find(token);
        if (found == children.end())
            continue;
        const float bonus = bonus_for_depth(nodes_[found->second].depth);
        // The first bonus found replaces the initial 0, so with a negative boost the result is
        // still a real bonus.
        best = found_any ? std::max(best, bonus) : bonus;
        found_any = true;
    }
    return best;
}
