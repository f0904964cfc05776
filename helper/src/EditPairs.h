#pragma once

#include <string>
#include <vector>

namespace ravlo::helper {

// One correction found between a dictated text and the same passage after the user edited it.
struct EditPair {
    std::string heardKey;             // lower-case words as the engine wrote them: "jon"
    std::string meant;                // the words the user wrote instead: "John"
    std::vector<std::string> context; // lower-case words beside the correction in the edited text
    bool capitals = false;            // only the capitals changed
};

// The corrections between two texts, by words: the texts are aligned on their words' keys
// (lower-cased cores); a changed stretch of the same number of words on both sides gives one
// pair per word, a stretch of up to three words against up to three others gives one pair of
// phrases, and anything longer, pure insertions and pure deletions give none. Words whose only
// change is their capitals give a capitals pair, unless the new capital is just that of a
// sentence's first word or the word lost its capitals. Pairs longer than 64 bytes are dropped.
class EditPairs {
public:
    static std::vector<EditPair> between(const std::string &before, const std::string &after);

    static constexpr std::size_t kMaxBytes = 64;
    static constexpr std::size_t kMaxPhraseWords = 3;
};

} // namespace ravlo::helper
