/*
 * Takes one snapshot of the application state, the learned words and the shipped model, so that
 * later drawing and comparing work on a plain value instead of live objects.
 */
#include "PanelFacts.h"

#include "LearnedWords.h"

#include <base/ShippedModel.h>
#include <core/state/AppState.h>

namespace ravlo::shell {

PanelFacts PanelFacts::read(const AppState &state, const LearnedWords &words, GlobeKey::Use globeUse)
{
    PanelFacts facts;
    facts.signedIn = state.account().isSignedIn();
    facts.strellState = state.strellState();
    facts.status = state.status();
    facts.permissions = state.permissionsGranted();
    facts.trigger = state.settings().trigger;
    facts.dictatingInto = state.dictatingInto();
    facts.transcribesInAppBuild = state.transcribesInAppBuild();
    facts.globeUse = globeUse;
    facts.todayWords = state.todayWords();
    facts.wordsPerMinute = state.wordsPerMinute();
    facts.history = state.history();
    facts.dictionary = words.dictionary();
    facts.appModelResident = state.appModelResident();
    // Filled in whether or not the model is resident; only appModelResident tells if that memory
    // is in use now.
    facts.modelMemoryGb = ShippedModel::memoryGb();
    return facts;
}

} // namespace ravlo::shell
