/*
 * Hands both requests to the Vocabulary as they came: nothing here checks the identifier, waits or
 * calls `done`, so when the callback runs is decided entirely by the vocabulary.
 */
#include "HistoryActions.h"

#include <core/dictation/Vocabulary.h>

namespace ravlo::shell {

VocabularyHistoryActions::VocabularyHistoryActions(Vocabulary &vocabulary, QObject *parent)
    : HistoryActions(parent), vocabulary_(vocabulary)
{}

void VocabularyHistoryActions::reportCorrection(const QString &entryID, const QString &corrected,
                                                std::function<void()> done)
{
    vocabulary_.reportCorrection(entryID, corrected, std::move(done));
}

void VocabularyHistoryActions::discard(const QString &entryID, std::function<void()> done)
{
    vocabulary_.discard(entryID, std::move(done));
}

} // namespace ravlo::shell
