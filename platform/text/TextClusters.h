#pragma once

#include <QString>

namespace ravlo {

// Cuts of a text at user-perceived character (grapheme cluster) boundaries, so that a cut
// never splits a cluster or a surrogate pair.
class TextClusters {
public:
    TextClusters() = delete;

    static qsizetype count(const QString &text);
    // The first / last `clusters` clusters (the whole text when it holds fewer; empty for 0).
    static QString first(const QString &text, qsizetype clusters);
    static QString last(const QString &text, qsizetype clusters);
    // The text without its first cluster, and without its last `clusters` clusters (empty when
    // it holds no more; the whole text for a count of 0 or less).
    static QString withoutFirst(const QString &text);
    static QString withoutLast(const QString &text, qsizetype clusters = 1);

private:
    // UTF-16 position where the last `clusters` clusters begin (the text's size for 0 or less).
    static qsizetype startOfLast(const QString &text, qsizetype clusters);
};

} // namespace ravlo
