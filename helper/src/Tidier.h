#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ravlo::helper {

class Capitals;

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
// - then, with a dictionary, a word that English writes only with capitals gets the
//   dictionary's spelling ("thursday's" -> "Thursday's", "nasa" -> "NASA"; see `Capitals`),
//   and "march", "may" and "august", English words in lower case too, become months beside a
//   date: after "<ordinal> of" ("the fourteenth of March") or before "[the] <day>" ("May the
//   fourth", "March 14"; not before a bare "first" or "second": "you may first ask"). A word
//   spelt as one of the user's terms writes it (`keptSpellings`) keeps its capitals, and no
//   word loses one;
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
        const Capitals *capitals = nullptr;  // none: no dictionary capitals and no month rule
        std::set<std::string> keptSpellings; // the words of the user's terms, as they write them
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
    // address in progress, "question" before "mark"; with `dates`, a month word that a day
    // may still follow: "may", "may the", "march twenty").
    static std::size_t pendingTail(const std::vector<std::string> &words, bool dates);
};

} // namespace ravlo::helper
