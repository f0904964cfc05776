/*
 * Turns a correction into heard-to-meant pairs and decides for each whether it switches a term
 * off, confirms one, becomes one, or is merely noted. The evidence lives in the term table as
 * sightings per utterance, and `recordEdit` must replace those of this utterance before it counts
 * any. Terms are stored under `keyOf` of the heard text, so adding, removing and switching must go
 * through the same key.
 */
#include "Learner.h"

#include "Clock.h"
#include "EditPairs.h"
#include "RequestError.h"
#include "TermTable.h"
#include "Unicode.h"
#include "Words.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

constexpr std::size_t kContextWords = 4;

// One word judged false is enough: "jon smith" with "jon" false counts as misspelled. Words
// without a verdict say nothing either way.
bool judgedMisspelled(const std::string &heardKey, const std::map<std::string, bool> &english)
{
    for (const auto &word : Words::split(heardKey)) {
        if (const auto verdict = english.find(word); verdict != english.end() && !verdict->second)
            return true;
    }
    return false;
}

void merge(std::vector<std::string> &into, const std::vector<std::string> &more)
{
    // Newer words go in front, in their own order.
    for (auto word = more.rbegin(); word != more.rend(); ++word) {
        // Going backwards while inserting at the front keeps the order: [a, b, c] with [x, y]
        // becomes [x, y, a, b, c], then [x, y, a, b] after the cut. A word already there keeps its
        // place.
        if (std::find(into.begin(), into.end(), *word) == into.end())
            into.insert(into.begin(), *word);
    }
    if (into.size() > kContextWords)
        into.resize(kContextWords);
}

// The learned term that this pair changes back (it replaces the term's meant by its heard).
std::optional<Term> changedBack(const std::vector<Term> &terms, const EditPair &pair)
{
    for (const Term &term : terms) {
        // For a term "jon" -> "John", the pair "john" -> "jon" matches. Pinned terms are passed
        // over, so a correction does not switch off what the user added.
        if (!term.pinned && Learner::keyOf(term.meant) == pair.heardKey &&
            Learner::keyOf(term.heard) == Learner::keyOf(pair.meant))
            return term;
    }
    return std::nullopt;
}

bool contains(const std::vector<Sighting> &sightings, const EditPair &pair)
{
    return std::any_of(sightings.begin(), sightings.end(),
                       [&](const Sighting &s) { return s.heardKey == pair.heardKey && s.meant == pair.meant; });
}

} // namespace

std::string Learner::keyOf(const std::string &heard)
{
    return Words::join(Words::keys(heard));
}

Learner::Outcome Learner::recordEdit(const std::string &utteranceId, const std::string &before,
                                     const std::string &after, const std::map<std::string, bool> &english)
{
    const double now = clock_.wallSeconds();
    const std::vector<EditPair> pairs = EditPairs::between(before, after);
    // Must be read before the sightings are replaced below, or every pair would look like an old
    // one.
    const std::vector<Sighting> previous = terms_.sightingsOf(utteranceId);
    const std::vector<Term> known = terms_.all();

    std::vector<EditPair> learnable;
    std::vector<Sighting> current;
    for (const EditPair &pair : pairs) {
        if (const auto term = changedBack(known, pair)) {
            // The pair is left out of the sightings as well, so undoing a term does not count
            // towards learning its reverse.
            terms_.setLive(keyOf(term->heard), false, now);
            continue;
        }
        learnable.push_back(pair);
        current.push_back({pair.heardKey, pair.meant, pair.context});
    }
    // Stored before the counting below, so that this correction counts: the second utterance with
    // a pair brings it to 2.
    terms_.replaceSightings(utteranceId, current, now);

    Outcome outcome;
    for (const EditPair &pair : learnable) {
        const bool newSighting = !contains(previous, pair);
        std::optional<Term> existing = terms_.find(pair.heardKey);
        // A term with another meaning falls through and the pair is judged like a new one.
        if (existing && existing->meant == pair.meant) {
            // Corrected to what it already means: the term is right; bring it back if it was
            // changed back, and remember where it was needed.
            existing->live.reset();
            merge(existing->context, pair.context);
            terms_.save(pair.heardKey, *existing, 0, now);
            continue;
        }
        const bool misspelled = judgedMisspelled(pair.heardKey, english);
        // An everyday word's first correction counts 1 and ends here. It is reported as noted just
        // once, though the same utterance may be reported again.
        if (!misspelled && terms_.sightingCount(pair.heardKey, pair.meant) < 2) {
            if (newSighting)
                outcome.noted.emplace_back(pair.heardKey, pair.meant);
            continue;
        }
        Term term;
        term.heard = pair.heardKey;
        term.meant = pair.meant;
        term.reason = misspelled ? "not an English word" : "corrected twice";
        term.gated = !misspelled;
        term.capitals = pair.capitals;
        // The context noted so far goes in first and this correction's words after it, so that new
        // ones land in front and survive the cut to `kContextWords`.
        for (const auto &candidate : terms_.candidates(1)) {
            if (candidate.heard == pair.heardKey && candidate.meant == pair.meant)
                merge(term.context, candidate.context);
        }
        merge(term.context, pair.context);
        terms_.save(pair.heardKey, term, 0, now);
        outcome.learned.emplace_back(pair.heardKey, pair.meant);
    }
    return outcome;
}

void Learner::forgetUtterance(const std::string &utteranceId)
{
    terms_.removeSightingsOf(utteranceId);
}

void Learner::addTerm(const std::string &heard, const std::string &meant)
{
    const std::string key = keyOf(heard);
    if (key.empty())
        throw RequestError("\"params.heard\" holds no word");
    Term term;
    // The text is kept as typed; matching goes by the key.
    term.heard = heard;
    term.meant = meant;
    term.pinned = true;
    term.reason = "added by you";
    // True when the term changes nothing but capitals: "john" to "John" is, "john" to "Jon" is
    // not.
    term.capitals = Unicode::lower(meant) == key && Unicode::hasUpper(meant);
    terms_.save(key, term, 0, clock_.wallSeconds());
}

bool Learner::removeTerm(const std::string &heard)
{
    return terms_.remove(keyOf(heard));
}

bool Learner::setTermEnabled(const std::string &heard, bool enabled)
{
    return terms_.setEnabled(keyOf(heard), enabled, clock_.wallSeconds());
}

} // namespace ravlo::helper
