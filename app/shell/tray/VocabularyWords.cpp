/*
 * Passes the panel's reads and refresh requests straight to the referenced vocabulary and relays
 * its change signal, so no second copy can go stale.
 */
#include "VocabularyWords.h"

#include <core/dictation/Vocabulary.h>

namespace ravlo::shell {

VocabularyWords::VocabularyWords(Vocabulary &vocabulary, QObject *parent)
    : LearnedWords(parent), vocabulary_(vocabulary)
{
    connect(&vocabulary_, &Vocabulary::dictionaryChanged, this, &LearnedWords::dictionaryChanged);
}

const std::optional<DictionaryReply> &VocabularyWords::dictionary() const
{
    return vocabulary_.dictionary();
}

void VocabularyWords::refreshDictionary()
{
    vocabulary_.refreshDictionary();
}

} // namespace ravlo::shell
