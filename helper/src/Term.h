#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

// One learned (or user-added) substitution: where the recogniser writes `heard`, the user means
// `meant`. The fields are the "dictionary" reply's members.
struct Term {
    std::string heard;                // matched by word, ignoring case and the punctuation around words
    std::string meant;                // written in its place, as the user wrote it
    std::int64_t count = 0;           // dictations in which the user made this correction
    bool pinned = false;              // added by the user
    bool enabled = true;              // the user's switch
    std::string reason;               // why it is a term: "added by you", "not an English word", "corrected twice"
    std::optional<bool> live;         // false once the user changed it back: then it is not applied
    bool gated = false;               // applied only beside one of `context`
    std::vector<std::string> context; // lower-case words it was heard beside, most recent first
    bool capitals = false;            // `meant` differs from `heard` only in capitals

    bool applies() const { return enabled && live.value_or(true); }
};

} // namespace ravlo::helper
