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
    // The text without its first / last cluster.
    static QString withoutFirst(const QString &text);
    static QString withoutLast(const QString &text);
};

} // namespace ravlo
