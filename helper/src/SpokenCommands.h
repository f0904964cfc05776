#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ravlo::helper {

// One spoken command the engine carried out: the "post" members of a transcription.
struct FiredCommand {
    std::string action;   // "remove_lines" or "remove_all"
    int count = 1;        // lines taken back; 1 for "remove_all"
    std::string describe; // what it did, as the application announces it: "took back the last line"
    std::string phrase;   // the words as they were heard: "RV minus one"
};

// The spoken commands, all introduced by "RV" (also heard as "R V"):
//
//   "RV -1", "RV -2", "RV -3", or "RV minus one/two/three" (also "minus 1/2/3"): take back the
//   last one, two or three lines; "RV clear": take back everything just dictated.
//
// A line ends at a spoken "new line" or "new paragraph" (the application turns those into line
// breaks afterwards; here they stay words). Taking back a line removes it together with the
// break before it. A command that finds fewer lines in this text than it asks for takes back
// what is there and reaches for the rest before the text (`overflowLines`); "RV clear" with
// nothing before it in this text reaches for the previous dictation (`overflowClear`).
class SpokenCommands {
public:
    struct Result {
        std::vector<std::string> words;     // the text with the commands carried out
        std::vector<FiredCommand> commands; // every command that fired, in order
        std::vector<FiredCommand> overflow; // the parts of commands that reach before this text
        int overflowLines = 0;
        bool overflowClear = false;
    };

    static Result apply(const std::vector<std::string> &words);

    // The number of words of a line break ("new line", "new paragraph") starting at `at`; 0 when
    // none starts there.
    static std::size_t separatorAt(const std::vector<std::string> &words, std::size_t at);

    // How many words at the end may be the start of a command still being spoken ("RV",
    // "R V", "RV minus", "R V minus").
    static std::size_t pendingTail(const std::vector<std::string> &words);

    static std::string describeLines(int lines);
    static std::string describeClear();
};

} // namespace ravlo::helper
