/*
 * Measures how much the learned terms help by running each corrected dictation's raw text through
 * the text pipeline twice, without terms and with those that `termsWithout` leaves. Both results
 * are compared, as word keys, with the text as it reads now. Errors and words are summed over the
 * dictations before `rate` divides them, so long dictations weigh more than short ones.
 */
#include "HeldOutCheck.h"

#include "Learner.h"
#include "TextPipeline.h"
#include "WordAlignment.h"
#include "Words.h"

namespace ravlo::helper {
namespace {

std::vector<std::string> processedKeys(const std::string &raw, const std::vector<Term> &terms)
{
    TextRequest request;
    request.text = raw;
    request.finished = true;
    // The keys are lower case: the dictionary's capitals would change none of them.
    return Words::keys(TextPipeline(terms, nullptr).process(request).text);
}

std::vector<Term> termsWithout(const Utterance &u, const std::vector<Term> &terms,
                               const HeldOutCheck::SupportOutside &support)
{
    std::vector<Term> kept;
    for (const Term &term : terms) {
        if (!term.applies())
            continue;
        // The number of other dictations a term needs. A gated term corrected in A and B alone has
        // one left when A is judged, fewer than 2, and is dropped; when C is judged it has both
        // and stays.
        const std::int64_t needed = term.pinned ? 0 : (term.gated ? 2 : 1);
        if (needed == 0 || support(Learner::keyOf(term.heard), term.meant, u.id) >= needed)
            kept.push_back(term);
    }
    return kept;
}

nlohmann::json rate(std::size_t errors, std::size_t words)
{
    // The guard covers corrected texts that hold no words. Pooled, 1 error in 2 words and 1 in 18
    // give 2 / 20 = 0.1.
    return {{"wer", words > 0 ? static_cast<double>(errors) / static_cast<double>(words) : 0.0}, {"words", words}};
}

} // namespace

std::optional<nlohmann::json> HeldOutCheck::run(const std::vector<Utterance> &edited, const std::vector<Term> &terms,
                                                const SupportOutside &support, double now)
{
    std::size_t words = 0, aloneErrors = 0, afterErrors = 0, checked = 0;
    for (const Utterance &u : edited) {
        // Without recognised words there is nothing to judge, so the dictation is not counted in
        // `checked` either.
        if (Words::keys(u.rawText).empty())
            continue;
        const std::vector<std::string> reference = Words::keys(u.text);
        aloneErrors += WordAlignment::errors(reference, processedKeys(u.rawText, {})).total();
        afterErrors +=
            WordAlignment::errors(reference, processedKeys(u.rawText, termsWithout(u, terms, support))).total();
        words += reference.size();
        ++checked;
    }
    if (checked == 0)
        return std::nullopt;
    nlohmann::json heldOut{
        {"model_alone", rate(aloneErrors, words)}, {"after", rate(afterErrors, words)}, {"dictations", checked}};
    return nlohmann::json{{"finished_at", now}, {"result", {{"corrected_held_out", std::move(heldOut)}}}};
}

} // namespace ravlo::helper
