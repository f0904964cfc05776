/*
 * Runs unfinished speech through the text pipeline and tells the application how much of the
 * result is settled. `preview` also compares its result with the text it showed last, held in
 * `LiveMemory`, and uses that text to split the panel into committed and streamed parts. It must
 * therefore read the memory before noting the new text. `live` takes its context from the request
 * and leaves the remembered preview alone.
 */
#include "LiveOps.h"

#include "Dispatcher.h"
#include "EngineServices.h"
#include "FieldLines.h"
#include "LiveMemory.h"
#include "TermTable.h"
#include "TextPipeline.h"
#include "Unicode.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

// The panel without the part the previous preview of this stream showed at its end: what the
// application has committed.
std::string committedPart(const std::string &panel, const std::string &lastShown)
{
    // If the panel does not end with the last preview, all of it counts as committed. Panel "Hello
    // there how" after the preview "there how" leaves "Hello".
    if (lastShown.empty() || panel.size() < lastShown.size() ||
        panel.compare(panel.size() - lastShown.size(), lastShown.size(), lastShown) != 0)
        return panel;
    std::string committed = panel.substr(0, panel.size() - lastShown.size());
    while (!committed.empty() && committed.back() == ' ')
        committed.pop_back();
    return committed;
}

// The longest common beginning of two texts that ends at a word boundary of both.
std::size_t commonWords(const std::string &a, const std::string &b)
{
    std::size_t cut = 0;
    while (cut < a.size() && cut < b.size() && a[cut] == b[cut])
        ++cut;
    // Both texts must end or have a space here; "see you to" and "see you tomorrow" agree for 10
    // bytes, but the second is still inside a word.
    if ((cut == a.size() || a[cut] == ' ') && (cut == b.size() || b[cut] == ' '))
        return cut;
    // Falls back to the space before the last shared word, giving 7 ("see you") in that example.
    // The search starts before `cut`, since a space at `cut` itself would be in one text only.
    const std::size_t space = cut == 0 ? std::string::npos : a.rfind(' ', cut - 1);
    return space == std::string::npos ? 0 : space;
}

// Used when a command changes what the panel holds: the next preview then has no earlier text to
// compare with and treats the whole panel as committed.
nlohmann::json restart(EngineServices &s, nlohmann::json reply)
{
    s.live.forgetPreview();
    return reply;
}

} // namespace

nlohmann::json LiveOps::preview(EngineServices &s, const Params &p)
{
    TextRequest request;
    request.text = p.text("text", Params::kTextMaxBytes);
    request.commands = p.boolean("voice_commands");
    request.dictionary = p.boolean("apply_dictionary");
    const std::string panel = p.text("panel", Params::kTextMaxBytes);
    s.live.noteVoiceCommands(request.commands);

    const std::string committed = committedPart(panel, s.live.lastPreview());
    if (!committed.empty())
        request.contextBefore = committed;
    // Built anew for each request, from the terms as they stand now.
    const TextPipeline pipeline(s.terms.all(), &s.capitals);
    const ProcessedText processed = pipeline.process(request);

    if (processed.overflowClear)
        return restart(s, {{"cleared", true}});
    if (processed.overflowLines > 0) {
        // Counts the streamed part with the space before it, then the committed lines to remove.
        // For "Hello there how" with "Hello" committed, the first part is 15 - 5 = 10.
        const std::size_t trim = Unicode::graphemes(panel) - Unicode::graphemes(committed) +
                                 FieldLines::charactersOfLastSpokenLines(committed, processed.overflowLines);
        // With nothing to trim, the request is answered like any other below.
        if (trim > 0)
            return restart(s, {{"trim", trim}});
    }
    // Text shaped by a command is reported as settled in full.
    if (!processed.commands.empty())
        return restart(s,
                       {{"text", processed.text}, {"settled", Unicode::graphemes(processed.text)}, {"consumed", true}});

    const std::string steady = pipeline.settled(request);
    const std::size_t sameAsBefore = commonWords(processed.text, s.live.lastPreview());
    // Words must be steady for the pipeline and unchanged since the last preview. On a first
    // preview there is nothing to match, so none are settled.
    const std::size_t settledBytes = std::min(steady.size(), sameAsBefore);
    s.live.notePreview(processed.text);
    // The cut is in bytes, but the reply counts graphemes, as the trim does.
    return {{"text", processed.text}, {"settled", Unicode::graphemes(processed.text.substr(0, settledBytes))}};
}

nlohmann::json LiveOps::live(EngineServices &s, const Params &p)
{
    TextRequest request;
    request.text = p.text("text", Params::kTextMaxBytes);
    request.commands = p.boolean("voice_commands");
    request.dictionary = p.boolean("apply_dictionary");
    request.finished = p.boolean("complete");
    request.contextBefore = p.optionalText("context_before", Params::kTextMaxBytes);
    request.contextAfter = p.optionalText("context_after", Params::kTextMaxBytes);
    for (const char *key : {"app_bundle_id", "app_name", "window_title", "field_kind"})
        p.optionalText(key, Params::kTextMaxBytes);
    s.live.noteVoiceCommands(request.commands);

    const TextPipeline pipeline(s.terms.all(), &s.capitals);
    const std::string text = pipeline.process(request).text;
    const std::string settled = pipeline.settled(request);
    // Counted in Unicode scalars here, unlike the graphemes of `preview`, so the two figures are
    // not interchangeable.
    return {{"text", text}, {"settled", Unicode::scalars(settled)}};
}

void LiveOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("preview", [&services](const Params &p) { return preview(services, p); });
    dispatcher.add("live", [&services](const Params &p) { return live(services, p); });
}

} // namespace ravlo::helper
