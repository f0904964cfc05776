#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravlo::helper {

// A token split into the punctuation before it, its core (from its first letter or digit to
// its last one) and the punctuation after it: "(hello," gives "(", "hello", ",". A token with
// no letter or digit is all `before`.
struct WordParts {
    std::string_view before;
    std::string_view core;
    std::string_view after;
};

// Word-level views of a text, shared by the text rules, the learning and the figures. A word
// is a run of characters between white space.
class Words {
public:
    static std::vector<std::string> split(std::string_view text);
    // The words joined by single spaces.
    static std::string join(const std::vector<std::string> &words);

    static WordParts parts(std::string_view word);
    // The lower-cased core: what two words are compared by.
    static std::string key(std::string_view word);
    // Keys of every word that has a core, in order: the words the figures count.
    static std::vector<std::string> keys(std::string_view text);

    // The word ends with ".", "!" or "?" (after any closing quote or bracket).
    static bool endsSentence(std::string_view word);
    static bool isSpace(char c);
};

} // namespace ravlo::helper
