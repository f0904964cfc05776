/*
 * Walks grapheme boundaries with a QTextBoundaryFinder made for each call, and cuts at the UTF-16
 * positions it reports. last() and withoutLast() share startOfLast(), so for the same count their
 * results join up to the whole text.
 */
#include "TextClusters.h"

#include <QTextBoundaryFinder>

namespace ravlo {

qsizetype TextClusters::count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype clusters = 0;
    // The finder starts at 0, so each boundary it moves to ends one cluster; it returns -1 when
    // there is none left.
    while (finder.toNextBoundary() > 0)
        ++clusters;
    return clusters;
}

QString TextClusters::first(const QString &text, qsizetype clusters)
{
    if (clusters <= 0)
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < clusters; ++i) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // Keeps the last boundary found, so asking for more clusters than there are yields the
        // whole text.
        end = next;
    }
    return text.left(end);
}

QString TextClusters::last(const QString &text, qsizetype clusters)
{
    return text.mid(startOfLast(text, clusters));
}

qsizetype TextClusters::startOfLast(const QString &text, qsizetype clusters)
{
    if (clusters <= 0)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The finder starts at the front and must be moved before it can walk back.
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype i = 0; i < clusters; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous < 0)
            break;
        start = previous;
    }
    return start;
}

QString TextClusters::withoutFirst(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end < 0 ? QString() : text.mid(end);
}

QString TextClusters::withoutLast(const QString &text, qsizetype clusters)
{
    return text.left(startOfLast(text, clusters));
}

} // namespace ravlo
