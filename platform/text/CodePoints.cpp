/*
 * Decodes UTF-16 text so that a predicate sees a surrogate pair as one value. first() reads at
 * most two code units, while any() and trimmed() convert the whole text to UCS-4 first.
 */
#include "CodePoints.h"

#include <QList>

#include <algorithm>

namespace ravlo {

char32_t CodePoints::first(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QChar head = text.at(0);
    if (head.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(head, text.at(1));
    // A surrogate without its partner comes back as its own code unit.
    return head.unicode();
}

bool CodePoints::any(const QString &text, Predicate test)
{
    const QList<uint> codePoints = text.toUcs4();
    return std::any_of(codePoints.begin(), codePoints.end(), [test](uint c) { return test(char32_t(c)); });
}

QString CodePoints::trimmed(const QString &text, Predicate drop)
{
    const QList<uint> codePoints = text.toUcs4();
    qsizetype begin = 0;
    qsizetype end = codePoints.size();
    while (begin < end && drop(char32_t(codePoints[begin])))
        ++begin;
    // Stopping at begin leaves an empty range when everything was dropped.
    while (end > begin && drop(char32_t(codePoints[end - 1])))
        --end;
    // With nothing dropped, the text itself goes back without being re-encoded.
    if (begin == 0 && end == codePoints.size())
        return text;
    const auto *data = reinterpret_cast<const char32_t *>(codePoints.constData());
    return QString::fromUcs4(data + begin, end - begin);
}

} // namespace ravlo
