#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace ravlo {

class Spelling;

// Which of the words a correction changed are correctly spelled English words: the "english"
// verdicts of a correction report to the engine. GUI thread only (the spell checker is used
// from one thread at a time).
class SpellingVerdicts {
public:
    static constexpr qsizetype kMaxWordCharacters = 64;
    static constexpr qsizetype kMaxCandidates = 200;

    SpellingVerdicts() = delete;

    // Verdicts for the words found in only one of `before` and `after` (words are the pieces
    // between white space, without punctuation and symbols at their ends; case counts): for
    // each such word, lower-cased with U+2019 as the apostrophe, and also for a word ending in
    // "'s" the word without it and for a hyphenated word each of its parts, true when
    // `spelling` takes it as correct. Only words holding a letter are judged; words of more
    // than kMaxWordCharacters characters are ignored; at most kMaxCandidates words are judged,
    // the first in code-point order, one spell-checker question each. Empty when nothing
    // changed, and when the spell checker has no dictionary (then a warning is logged under
    // the injection category).
    static QMap<QString, bool> forCorrection(const QString &before, const QString &after, const Spelling &spelling);

private:
    using WordSet = QSet<QString>;

    static WordSet words(const QString &text);
    static WordSet candidates(const WordSet &changed);
    static QStringList firstCandidates(const WordSet &candidates);
};

} // namespace ravlo
