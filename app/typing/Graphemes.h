#pragma once

#include <QString>

namespace ravlo {

// User-perceived characters (grapheme clusters) of a text: "e" + U+0301, an emoji with a
// skin-tone modifier and "\r\n" are one character each. Counts and cuts here never split a
// cluster, so they never split a surrogate pair either.
class Graphemes {
public:
    Graphemes() = delete;

    static qsizetype count(const QString &text);

    // The first and the last character; empty for an empty text.
    static QString first(const QString &text);
    static QString last(const QString &text);

    // The last `characters` characters of `text` (all of it when it holds fewer; none for a
    // count of 0 or less).
    static QString right(const QString &text, qsizetype characters);
    // `text` without its last `characters` characters (empty when it holds no more).
    static QString chopped(const QString &text, qsizetype characters);

private:
    // UTF-16 position of the start of the `characters`-th character counted from the end.
    static qsizetype startOfLast(const QString &text, qsizetype characters);
};

} // namespace ravlo
