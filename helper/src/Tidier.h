#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ravlo::helper {

// The tidying the engine does to every dictation, whatever the spoken-command setting:
//
// - "comma" and "question mark" become "," and "?" on the word before them;
// - three or more digits spoken one by one become the number: ten as a phone number
//   "(917) 555-1234", seven as "555-1234", any other count as plain digits;
// - a street address (a number, up to three words and "avenue", "street", "road", ...) gets
//   capitals: "1902 Palisade Avenue";
// - "i" (and "i'm", "i've", "i'll", "i'd") becomes "I";
// - a sentence begins with a capital: the first word (unless the text continues a sentence in
//   the field), words after ".", "!" or "?", and words after a spoken "new line" or "new
//   paragraph" when spoken commands are on; words that already hold a capital stay as they are;
// - a finished dictation ends with a full stop, unless it ends with punctuation, with a spoken
//   line break, or is put in front of more text on the same line.
//
// "new line" and "new paragraph" themselves are left as words: the application turns them into
// line breaks (when its setting says so), along with the spacing and field rules of its own.
class Tidier {
public:
    struct Options {
        bool capitalizeFirst = true;
        bool separatorsStartSentences = true;
        bool finalPeriod = false;
    };

    static std::vector<std::string> tidy(const std::vector<std::string> &words, const Options &options);

    // Whether text put after `before` (the field's text before the caret) starts a sentence:
    // true when there is no such text, or when its last character other than blanks and tabs
    // is ".", "!", "?" or a line break.
    static bool startsSentenceAfter(const std::optional<std::string> &before);
    // Whether a finished text may end with a full stop, given the field's text after the caret:
    // true when there is none, or when it holds nothing but white space before its next line.
    static bool mayCloseBefore(const std::optional<std::string> &after);

    // How many words at the end may still change when more words follow (a digit run, an
    // address in progress, "question" before "mark").
    static std::size_t pendingTail(const std::vector<std::string> &words);
};

} // namespace ravlo::helper
