// Any text through the text rules: terms, spoken commands, tidying with the English
// dictionary's capitals, the settled part (which must be a beginning of the processed text),
// line counts and correction pairs.

#include "Capitals.h"
#include "EditPairs.h"
#include "FieldLines.h"
#include "TextPipeline.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using namespace ravlo::helper;
    if (size > 4000)
        return 0;
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::size_t split = input.find('|');
    const std::string text = input.substr(0, split);
    const std::string other = split == std::string::npos ? std::string() : input.substr(split + 1);

    Term name;
    name.heard = "jon";
    name.meant = "John";
    Term gated;
    gated.heard = "shy bone";
    gated.meant = "Siobhan";
    gated.gated = true;
    gated.context = {"to"};
    // Loaded once per process, as the engine does.
    static const Capitals capitals(Capitals::installedDictionary());
    const TextPipeline pipeline({name, gated}, &capitals);
    for (const bool finished : {false, true}) {
        TextRequest request;
        request.text = text;
        request.finished = finished;
        request.contextBefore = other;
        const std::string processed = pipeline.process(request).text;
        const std::string settled = pipeline.settled(request);
        if (processed.compare(0, settled.size(), settled) != 0)
            __builtin_trap();
    }
    FieldLines::charactersOfLastLines(text, 2);
    FieldLines::charactersOfLastSpokenLines(text, 2);
    EditPairs::between(text, other);
    return 0;
}
