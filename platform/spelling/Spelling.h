#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace ravlo {

// The spell checker, as the correction reports need it: whether one word is a correctly
// spelled US English word.
//
// Words are judged as a dictionary does: a word in the dictionary in lower case is also
// correct capitalised ("Hello") and in capitals ("HELLO"); a word the dictionary holds
// capitalised (a name: "London") is correct capitalised and in capitals but not in lower case.
// The typographic apostrophe U+2019 counts as the apostrophe ("don’t" is "don't"), and a
// hyphenated word is correct when the dictionary holds it whole or holds each of its parts.
//
// Use one object from one thread at a time; it may be made on one thread and used on another.
class Spelling : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether `word` (one word, no white space) is spelled correctly. False for the empty
    // word, and for every word when the dictionary could not be loaded (see loadProblem()).
    virtual bool isCorrectWord(const QString &word) const = 0;

    // None when the dictionary is loaded and words are judged; otherwise a readable reason,
    // e.g. "the English dictionary /usr/share/hunspell/en_US.dic is missing".
    virtual std::optional<QString> loadProblem() const = 0;
};

// The spell checker of this process: Hunspell with the system's en_US dictionary, or the
// scripted fake (which knows no word until a test gives it some) when
// RAVLO_SPELLING_BACKEND=fake. Loading the dictionary takes a moment (about 0.1 s): make one
// and keep it.
std::unique_ptr<Spelling> createSpelling(QObject *parent = nullptr);

} // namespace ravlo
