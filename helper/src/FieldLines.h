#pragma once

#include <cstddef>
#include <string_view>

namespace ravlo::helper {

// How much of a text's end one takes back to remove its last lines, each together with the
// line break before it (a text that ends in line breaks loses those first). A text with fewer
// lines is taken back whole. Counts are user-perceived characters.
class FieldLines {
public:
    // Lines separated by line feeds: the field's text before the caret.
    static std::size_t charactersOfLastLines(std::string_view text, int lines);
    // Lines separated by the spoken words "new line" and "new paragraph": the preview panel,
    // which shows them as words. The blank before the removed part is removed with it.
    static std::size_t charactersOfLastSpokenLines(std::string_view text, int lines);
};

} // namespace ravlo::helper
