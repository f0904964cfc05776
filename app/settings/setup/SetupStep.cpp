/*
 * Works out which setup step is due from the account, the grants and a stored preference, and
 * gives each step its title and number. Nothing is remembered here: each call reads the state
 * afresh.
 */
#include "SetupStep.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>

namespace ravlo::settings {

const std::array<SetupStep, 2> &allSetupSteps()
{
    static constexpr std::array<SetupStep, 2> steps{SetupStep::account, SetupStep::setUp};
    return steps;
}

QString title(SetupStep step)
{
    switch (step) {
    case SetupStep::account:
        return QStringLiteral("Account");
    case SetupStep::setUp:
        return QStringLiteral("Set up");
    }
    return {};
}

int shownPosition(SetupStep step)
{
    return int(step) + 1;
}

std::optional<SetupStep> currentSetupStep(AppState &state)
{
    if (!state.account().isSignedIn())
        return SetupStep::account;
    const Permissions &granted = state.permissionsGranted();
    const bool onboarded = state.preferences().boolValue(PreferenceKey::onboarded, false);
    // All three are needed: with both grants but no onboarded mark, the set-up step stays due.
    if (granted.microphone && granted.accessibility && onboarded)
        return std::nullopt;
    return SetupStep::setUp;
}

} // namespace ravlo::settings
