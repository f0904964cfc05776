#pragma once

#include "Term.h"
#include "UtteranceTable.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <vector>

namespace ravlo::helper {

// The "aes_status" check: on the user's corrected dictations, the word error rate of the
// recogniser alone against the rate with the learned terms, each dictation judged without what
// its own corrections taught (leave one out), so the check is held out.
//
// For each corrected dictation the reference is its text as it reads now; "model alone" is
// its recognised words through the commands and tidying only; "after" adds every term that
// would exist without that dictation's corrections: pinned terms; terms learned at once with
// another dictation's correction of the same pair; gated terms with two others.
class HeldOutCheck {
public:
    // Utterances whose corrections hold the pair, leaving the given utterance out.
    using SupportOutside =
        std::function<std::int64_t(const std::string &heardKey, const std::string &meant, const std::string &id)>;

    // The "latest" object, or nothing when no corrected dictation has recognised words.
    static std::optional<nlohmann::json> run(const std::vector<Utterance> &edited, const std::vector<Term> &terms,
                                             const SupportOutside &support, double now);
};

} // namespace ravlo::helper
