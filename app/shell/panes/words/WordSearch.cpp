/*
 * Cuts spaces and tabs from the ends of a text and filters terms by the result; the blank test and
 * the search share the one trimming function, so they agree on what counts as blank.
 */
#include "WordSearch.h"

namespace ravlo::shell::words {
namespace {

bool isSpaceOrTab(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString trimmedBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isSpaceOrTab(text.at(begin)))
        ++begin;
    // Stopping at `begin` makes a text of three spaces end with both at 3, an empty result.
    while (end > begin && isSpaceOrTab(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isBlank(const QString &text)
{
    return trimmedBlanks(text).isEmpty();
}

std::vector<DictionaryTerm> matching(const std::vector<DictionaryTerm> &terms, const QString &query,
                                     const QLocale &locale)
{
    const QString needle = locale.toLower(trimmedBlanks(query));
    if (needle.isEmpty())
        return terms;
    std::vector<DictionaryTerm> kept;
    for (const DictionaryTerm &term : terms)
        if (locale.toLower(term.heard).contains(needle) || locale.toLower(term.meant).contains(needle))
            kept.push_back(term);
    return kept;
}

} // namespace ravlo::shell::words
