/*
 * Turns a transcript into its final text and works out how much of an unfinished transcript's text
 * is already stable. The constructor derives its tables from the terms once, and the later calls
 * only read them. For unfinished text, settled processes the words twice, with and without the
 * open ones at the end, and keeps the start on which both results agree.
 */
#include "TextPipeline.h"

#include "Capitals.h"
#include "TermApplier.h"
#include "Tidier.h"
#include "Unicode.h"
#include "Words.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

// The cores of the words the applicable terms write, as the user wrote them and with the
// capital a sentence's start gives them, so that the dictionary's capitals leave them alone.
std::set<std::string> spellingsOf(const std::vector<Term> &terms)
{
    std::set<std::string> spellings;
    for (const Term &term : terms) {
        if (!term.applies())
            continue;
        for (const std::string &word : Words::split(term.meant)) {
            const std::string core(Words::parts(word).core);
            if (core.empty())
                continue;
            // A term that writes "kubectl" adds "kubectl" and "Kubectl", since sentence capitals
            // run before the dictionary looks the word up.
            spellings.insert(core);
            spellings.insert(Unicode::upperFirst(core));
        }
    }
    return spellings;
}

} // namespace

// The spellings are read from the member, not from the moved-from parameter; this relies on terms_
// being declared before termSpellings_.
TextPipeline::TextPipeline(std::vector<Term> terms, const Capitals *capitals)
    : terms_(std::move(terms)), capitals_(capitals), termSpellings_(spellingsOf(terms_))
{
    longestHeard_ = TermApplier::longestHeard(terms_);
    anyGated_ = std::any_of(terms_.begin(), terms_.end(), [](const Term &t) { return t.applies() && t.gated; });
}

ProcessedText TextPipeline::process(const TextRequest &request) const
{
    ProcessedText out;
    std::vector<std::string> words = Words::split(request.text);
    if (request.dictionary) {
        TermApplier::Result applied = TermApplier::apply(words, terms_);
        words = std::move(applied.words);
        out.termsApplied = std::move(applied.applied);
    }
    if (request.commands) {
        SpokenCommands::Result commands = SpokenCommands::apply(words);
        words = std::move(commands.words);
        out.commands = std::move(commands.commands);
        out.overflow = std::move(commands.overflow);
        out.overflowLines = commands.overflowLines;
        out.overflowClear = commands.overflowClear;
    }
    Tidier::Options options;
    options.capitalizeFirst = Tidier::startsSentenceAfter(request.contextBefore);
    options.separatorsStartSentences = request.commands;
    options.finalPeriod = request.finished && Tidier::mayCloseBefore(request.contextAfter);
    options.capitals = capitals_;
    if (request.dictionary)
        options.keptSpellings = termSpellings_;
    out.text = Words::join(Tidier::tidy(words, options));
    return out;
}

std::size_t TextPipeline::openWords(const std::vector<std::string> &words, bool commands) const
{
    // A month word waits for its day only when the capitals are loaded, because the month rule
    // does nothing without them.
    std::size_t open = Tidier::pendingTail(words, capitals_ != nullptr && capitals_->loaded());
    if (commands)
        open = std::max(open, SpokenCommands::pendingTail(words));
    // A term heard as three words may have two of them at the end already, so two are held back.
    if (longestHeard_ > 1)
        open = std::max(open, longestHeard_ - 1);
    if (anyGated_)
        open = std::max<std::size_t>(open, 2);
    return open;
}

std::string TextPipeline::settled(const TextRequest &request) const
{
    const std::string full = process(request).text;
    if (request.finished)
        return full;
    const std::vector<std::string> words = Words::split(request.text);
    const std::size_t open = openWords(words, request.commands);
    // The count can exceed the words present, as a long term sets it regardless of the text;
    // subtracting it below would then pass the beginning.
    if (open >= words.size())
        return {};
    TextRequest stableRequest = request;
    stableRequest.text =
        Words::join(std::vector<std::string>(words.begin(), words.end() - static_cast<std::ptrdiff_t>(open)));
    const std::string stable = process(stableRequest).text;
    std::size_t cut = 0;
    while (cut < full.size() && cut < stable.size() && full[cut] == stable[cut])
        ++cut;
    const bool boundary = (cut == full.size() || full[cut] == ' ') && (cut == stable.size() || stable[cut] == ' ');
    if (!boundary) {
        // Falls back to the last space before the difference: "ab cd" against "ab ce" agree for
        // four characters, and the result is "ab". At zero, cut - 1 would wrap and search the
        // whole text.
        const std::size_t space = cut == 0 ? std::string::npos : full.rfind(' ', cut - 1);
        cut = space == std::string::npos ? 0 : space;
    }
    return full.substr(0, cut);
}

} // namespace ravlo::helper
