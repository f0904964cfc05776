/*
 * Judges the spelling of the words that differ between the text before and after a correction. The
 * words pass one way through the helpers: split at white space, stripped at their ends, compared
 * as two sets, expanded into lower-case candidates, sorted, cut to the limit and put to the spell
 * checker. The sets are compared before lower-casing, so a change of case alone counts as a
 * change. Nothing is kept between calls.
 */
#include "SpellingVerdicts.h"

#include "base/Log.h"
#include "spelling/Spelling.h"
#include "text/CodePoints.h"
#include "text/TextClusters.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace ravlo {
namespace {

bool isPunctuationOrSymbol(char32_t codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// Letters and the marks that belong to them.
bool isLetter(char32_t codePoint)
{
    return QChar::isLetter(codePoint) || QChar::isMark(codePoint);
}

// The pieces of `text` between white-space characters, empty pieces dropped.
QStringList piecesBetweenWhiteSpace(const QString &text)
{
    QStringList pieces;
    QString piece;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // toNextBoundary() gives -1 once the text is used up. A cluster is judged by its first code
    // point, so CR LF counts as one white space.
    for (qsizetype end = finder.toNextBoundary(); end >= 0; end = finder.toNextBoundary()) {
        const QString character = text.mid(start, end - start);
        start = end;
        if (!QChar::isSpace(CodePoints::first(character))) {
            piece += character;
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    // Text need not end in white space, so the last piece may still be open here.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces;
}

// Code-point order (UTF-16 order differs from it above U+D7FF).
bool precedes(const QString &a, const QString &b)
{
    // U+1F600 starts with the unit 0xD83D in UTF-16 and would sort before U+FF5E there; as code
    // points it comes after.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end());
}

} // namespace

QMap<QString, bool> SpellingVerdicts::forCorrection(const QString &before, const QString &after,
                                                    const Spelling &spelling)
{
    const WordSet beforeWords = words(before);
    const WordSet afterWords = words(after);
    // From "brown fox" to "brown dog" this leaves "fox" and "dog".
    WordSet changed = beforeWords - afterWords;
    changed.unite(afterWords - beforeWords);
    // Returns before the dictionary is looked at, so an unchanged text logs no warning.
    if (changed.isEmpty())
        return {};
    if (const auto problem = spelling.loadProblem()) {
        qCWarning(Log::injection).noquote() << "no spelling verdicts for the correction:" << *problem;
        return {};
    }
    QMap<QString, bool> verdicts;
    // The letter check follows the cut, so a candidate such as "42" takes up a place without
    // getting a verdict.
    for (const QString &candidate : firstCandidates(candidates(changed))) {
        if (CodePoints::any(candidate, isLetter))
            verdicts.insert(candidate, spelling.isCorrectWord(candidate));
    }
    return verdicts;
}

SpellingVerdicts::WordSet SpellingVerdicts::words(const QString &text)
{
    WordSet result;
    for (const QString &piece : piecesBetweenWhiteSpace(text)) {
        const QString word = CodePoints::trimmed(piece, isPunctuationOrSymbol);
        if (!word.isEmpty() && TextClusters::count(word) <= kMaxWordCharacters)
            result.insert(word);
    }
    return result;
}

SpellingVerdicts::WordSet SpellingVerdicts::candidates(const WordSet &changed)
{
    WordSet result;
    for (const QString &word : changed) {
        // U+2019 must become ' before the ending is tested: "Fox’s" gives "fox's" and "fox".
        // "Well-known" gives itself, "well" and "known".
        QString lower = word.toLower();
        lower.replace(QChar(0x2019), QLatin1Char('\''));
        result.insert(lower);
        if (lower.endsWith(QLatin1String("'s")))
            result.insert(lower.chopped(2));
        if (lower.contains(QLatin1Char('-'))) {
            for (const QString &part : lower.split(QLatin1Char('-'), Qt::SkipEmptyParts))
                result.insert(part);
        }
    }
    return result;
}

QStringList SpellingVerdicts::firstCandidates(const WordSet &candidates)
{
    QStringList sorted(candidates.begin(), candidates.end());
    // A set has no fixed order; sorting makes the cut keep the same words for the same input.
    std::sort(sorted.begin(), sorted.end(), precedes);
    if (sorted.size() > kMaxCandidates)
        sorted.resize(kMaxCandidates);
    return sorted;
}

} // namespace ravlo
