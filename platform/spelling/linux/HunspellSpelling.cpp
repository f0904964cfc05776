/*
 * Answers whether an English word is spelled correctly by asking Hunspell, once both of its files
 * have been found readable. Both constructors end in load(), which leaves either a Hunspell object
 * or a problem text, not both. isCorrectWord() depends on that object alone, so after a failed
 * load it answers false.
 */
#include "HunspellSpelling.h"

#include <QFile>
#include <QFileInfo>

#include <hunspell.hxx>

namespace ravlo {
namespace {

std::optional<QString> missingFileProblem(const QString &affixFile, const QString &dictionaryFile)
{
    // The word list is checked first, so when both files are missing the problem names it and not
    // the affix file.
    for (const QString &file : {dictionaryFile, affixFile}) {
        if (!QFileInfo(file).isReadable())
            return QStringLiteral("the English dictionary %1 is missing").arg(file);
    }
    return std::nullopt;
}

} // namespace

HunspellSpelling::HunspellSpelling(QObject *parent)
    : HunspellSpelling(QString::fromLatin1(kAffixFile), QString::fromLatin1(kDictionaryFile), parent)
{}

HunspellSpelling::HunspellSpelling(const QString &affixFile, const QString &dictionaryFile, QObject *parent)
    : Spelling(parent)
{
    load(affixFile, dictionaryFile);
}

// Defined here, where Hunspell is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
HunspellSpelling::~HunspellSpelling() = default;

// Hunspell reports no failure of its own (an unreadable file leaves it without words), so the
// files are checked first.
void HunspellSpelling::load(const QString &affixFile, const QString &dictionaryFile)
{
    problem_ = missingFileProblem(affixFile, dictionaryFile);
    if (problem_)
        return;
    hunspell_ = std::make_unique<Hunspell>(QFile::encodeName(affixFile).constData(),
                                           QFile::encodeName(dictionaryFile).constData());
    // isCorrectWord() hands over UTF-8 bytes, which a dictionary in another encoding would
    // misread.
    if (hunspell_->get_dict_encoding() != "UTF-8") {
        problem_ = QStringLiteral("the dictionary %1 is not in UTF-8").arg(dictionaryFile);
        hunspell_.reset();
    }
}

bool HunspellSpelling::isCorrectWord(const QString &word) const
{
    if (!hunspell_ || word.isEmpty())
        return false;
    return hunspell_->spell(word.toStdString());
}

} // namespace ravlo
