#include "FakeSpelling.h"

namespace ravlo {
namespace {

// "hello" -> "Hello": the first character in upper case, the rest as given.
QString capitalised(const QString &word)
{
    return word.isEmpty() ? word : word.left(1).toUpper() + word.mid(1);
}

} // namespace

FakeSpelling::FakeSpelling(const QStringList &words, QObject *parent) : Spelling(parent)
{
    addWords(words);
}

void FakeSpelling::addWords(const QStringList &words)
{
    for (const QString &word : words)
        words_.insert(word);
}

bool FakeSpelling::isCorrectWord(const QString &word) const
{
    questions_.append(word);
    if (problem_)
        return false;
    QString plain = word;
    plain.replace(QChar(0x2019), QLatin1Char('\''));
    return isListed(plain);
}

// Whole, or, for a hyphenated word, part by part.
bool FakeSpelling::isListed(const QString &word) const
{
    if (isListedWhole(word))
        return true;
    if (!word.contains(QLatin1Char('-')))
        return false;
    const QStringList parts = word.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return false;
    for (const QString &part : parts) {
        if (!isListedWhole(part))
            return false;
    }
    return true;
}

// As listed, capitalised from a lower-case entry, or in capitals from any entry.
bool FakeSpelling::isListedWhole(const QString &word) const
{
    if (word.isEmpty())
        return false;
    if (words_.contains(word))
        return true;
    const QString lower = word.toLower();
    if (word == capitalised(lower) && words_.contains(lower))
        return true;
    if (word == word.toUpper()) {
        for (const QString &entry : {lower, capitalised(lower)}) {
            if (words_.contains(entry))
                return true;
        }
    }
    return false;
}

} // namespace ravlo
