/*
 * Counts and cuts text at the grapheme boundaries that Qt's QTextBoundaryFinder reports. The
 * operations on the end of a text share one backward walk, startOfLast(), so right() and chopped()
 * with the same count give two pieces that join back into the whole text.
 */
#include "Graphemes.h"

#include <QTextBoundaryFinder>

namespace ravlo {

qsizetype Graphemes::count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype characters = 0;
    while (finder.toNextBoundary() >= 0)
        ++characters;
    return characters;
}

QString Graphemes::first(const QString &text)
{
    if (text.isEmpty())
        return {};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return end < 0 ? text : text.left(end);
}

QString Graphemes::last(const QString &text)
{
    return right(text, 1);
}

QString Graphemes::right(const QString &text, qsizetype characters)
{
    return text.mid(startOfLast(text, characters));
}

QString Graphemes::chopped(const QString &text, qsizetype characters)
{
    return text.left(startOfLast(text, characters));
}

qsizetype Graphemes::startOfLast(const QString &text, qsizetype characters)
{
    if (characters <= 0)
        return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype start = text.size();
    for (qsizetype i = 0; i < characters; ++i) {
        const qsizetype previous = finder.toPreviousBoundary();
        // The walk has run out of text: start keeps the last boundary found, so asking for 5
        // characters of "ab" gives position 0.
        if (previous < 0)
            break;
        start = previous;
    }
    return start;
}

} // namespace ravlo
