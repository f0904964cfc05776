#pragma once

#include "SpokenCommands.h"
#include "Term.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ravlo::helper {

class Capitals;

// One text to process and how.
struct TextRequest {
    std::string text;
    bool commands = true;                     // carry out the spoken commands
    bool dictionary = true;                   // apply the user's terms
    bool finished = false;                    // the dictation is complete: it may get its closing full stop
    std::optional<std::string> contextBefore; // the field's text before the caret, when known
    std::optional<std::string> contextAfter;  // the field's text after the caret, when known
};

struct ProcessedText {
    std::string text;
    std::vector<FiredCommand> commands;
    std::vector<FiredCommand> overflow;
    int overflowLines = 0;
    bool overflowClear = false;
    std::vector<std::string> termsApplied;
};

// What the engine does to a transcript, in this order: the user's terms (so a learned word
// can also repair the "RV" of a command), the spoken commands, then the tidying (`Tidier`).
// Immutable once made; safe to share between threads.
class TextPipeline {
public:
    // `capitals` gives the dictionary's capitals (names, days, months); null for none, as where
    // only the lower-cased words count. It must outlive the pipeline.
    TextPipeline(std::vector<Term> terms, const Capitals *capitals);

    ProcessedText process(const TextRequest &request) const;

    // The leading part of `process(request).text` that more words cannot change: all of it for
    // a finished text; otherwise it stops before the words still open (a command or number
    // being spoken, words a term or an address may still take in), at a word boundary.
    std::string settled(const TextRequest &request) const;

private:
    std::size_t openWords(const std::vector<std::string> &words, bool commands) const;

    std::vector<Term> terms_;
    const Capitals *capitals_ = nullptr;
    std::set<std::string> termSpellings_; // the words terms write, as written and with a first capital
    std::size_t longestHeard_ = 0;
    bool anyGated_ = false;
};

} // namespace ravlo::helper
