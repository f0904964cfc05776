#pragma once

#include <QString>

namespace ravlo {

// Unicode code points of a text (a surrogate pair is one code point), for the tests of
// character properties that go by code point rather than by user-perceived character.
class CodePoints {
public:
    using Predicate = bool (*)(char32_t);

    CodePoints() = delete;

    // The first code point; 0 for an empty text.
    static char32_t first(const QString &text);
    // Whether any code point of `text` satisfies `test`.
    static bool any(const QString &text, Predicate test);
    // `text` without the code points that satisfy `drop` at either end.
    static QString trimmed(const QString &text, Predicate drop);
};

} // namespace ravlo
