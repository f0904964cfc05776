#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ravlo {
class AppState;
}

namespace ravlo::settings {

// The steps of the first-run setup, in the order the step bar shows them: signing in, then
// setting up (the two grants and the practice page). The value is the step's position from 0;
// one step comes before another when its value is lower.
enum class SetupStep { account = 0, setUp = 1 };

// Both steps, in order.
const std::array<SetupStep, 2> &allSetupSteps();

// "Account" or "Set up".
QString title(SetupStep step);
// The position shown to the user: 1 for the account step, 2 for the set-up step.
int shownPosition(SetupStep step);

// The step that is due, or none when setup is complete: the account step while the account is
// signed out or being checked; once signed in, the set-up step until the microphone and
// Accessibility are both granted and the preference "ai.corvanel.onboarded" reads true (a
// missing key reads false). The application asks it at each of its decision points; the
// setup's view asks it whenever the state changes. Signing out, or a grant taken back, makes
// setup due again.
std::optional<SetupStep> currentSetupStep(AppState &state);

} // namespace ravlo::settings
