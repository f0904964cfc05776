/*
 * Checks which setup step is due for a given app state, and the titles, positions and signs shown
 * for each step. The first two tests put a SetupState on fakes into a known condition through its
 * account, grants and onboarded preference, then ask currentSetupStep() afresh, so no window is
 * involved. The last test needs no such state: it calls the step functions and StepBar's static
 * ones, then builds one bar and moves it.
 */
#include "SetupFixtures.h"

#include <settings/setup/SetupStep.h>
#include <settings/setup/StepBar.h>
#include <ui/testing/UiTest.h>

namespace ravlo::settings {
namespace {

using testing::SetupState;

class SetupStepTest : public ui::testing::UiTest {};

// Every account state, grant and preference: signed out and checking give the account step
// whatever else holds; signed in gives the set-up step until both grants are there and the
// preference says the user finished, and nothing after.
TEST_F(SetupStepTest, TheDueStepFollowsAccountGrantsAndPreference)
{
    struct Case {
        AccountState::State account;
        bool microphone, accessibility, onboarded;
        std::optional<SetupStep> due;
    };
    using A = AccountState::State;
    std::vector<Case> cases;
    // Three accounts times two values for each of three flags make 24 cases; only signed in with
    // all three flags true expects no step.
    for (const A account : {A::signedOut, A::checking, A::signedIn})
        for (const bool microphone : {false, true})
            for (const bool accessibility : {false, true})
                for (const bool onboarded : {false, true}) {
                    // The set-up step stands for signed in with anything missing, for example both
                    // grants but onboarded false.
                    std::optional<SetupStep> due = SetupStep::setUp;
                    if (account != A::signedIn)
                        due = SetupStep::account;
                    else if (microphone && accessibility && onboarded)
                        due = std::nullopt;
                    cases.push_back({account, microphone, accessibility, onboarded, due});
                }
    for (const Case &c : cases) {
        // A new state for each case keeps grants and the preference of one combination out of the
        // next.
        SetupState state(clock, c.account);
        // grant() also refreshes the permissions; setting the fixture's flags alone would leave
        // the state with its earlier reading.
        state.grant(c.microphone, c.accessibility);
        state.setOnboarded(c.onboarded);
        EXPECT_EQ(currentSetupStep(*state), c.due)
            << "account " << int(c.account) << " microphone " << c.microphone << " accessibility " << c.accessibility
            << " onboarded " << c.onboarded;
    }
}

// The rule reads the preference, not the settings record's flag, and a missing key reads false.
TEST_F(SetupStepTest, OnlyThePreferenceMarksSetupAsFinished)
{
    SetupState state(clock);
    // With both grants in place, the finished mark alone decides the result below.
    state.grant(true, true);
    Settings settings = state->settings();
    settings.hasCompletedOnboarding = true;
    state->setSettings(settings);
    EXPECT_EQ(currentSetupStep(*state), SetupStep::setUp);
    state.setOnboarded(true);
    EXPECT_EQ(currentSetupStep(*state), std::nullopt);
    state.preferences().remove(PreferenceKey::onboarded);
    EXPECT_EQ(currentSetupStep(*state), SetupStep::setUp);

    state.account().setState(AccountState::State::signedOut); // signing out makes it due again
    // The key was removed above, so it is set again: grants and preference are now complete, and
    // only the account can make a step due.
    state.setOnboarded(true);
    EXPECT_EQ(currentSetupStep(*state), SetupStep::account);
}

TEST_F(SetupStepTest, StepsHaveTheirTitlesPositionsAndBarLabels)
{
    EXPECT_EQ(allSetupSteps(), (std::array<SetupStep, 2>{SetupStep::account, SetupStep::setUp}));
    EXPECT_EQ(title(SetupStep::account), QStringLiteral("Account"));
    EXPECT_EQ(title(SetupStep::setUp), QStringLiteral("Set up"));
    EXPECT_EQ(shownPosition(SetupStep::account), 1);
    EXPECT_EQ(shownPosition(SetupStep::setUp), 2);

    EXPECT_EQ(StepBar::accessibleLabel(SetupStep::account), QStringLiteral("Step 1 of 2: Account"));
    EXPECT_EQ(StepBar::accessibleLabel(SetupStep::setUp), QStringLiteral("Step 2 of 2: Set up"));
    using Sign = StepBar::Sign;
    // The first argument is the step being marked, the second the step the user is on, so account
    // is done once set-up is current.
    EXPECT_EQ(StepBar::sign(SetupStep::account, SetupStep::account), Sign::current);
    EXPECT_EQ(StepBar::sign(SetupStep::setUp, SetupStep::account), Sign::later);
    EXPECT_EQ(StepBar::sign(SetupStep::account, SetupStep::setUp), Sign::done);
    EXPECT_EQ(StepBar::sign(SetupStep::setUp, SetupStep::setUp), Sign::current);

    StepBar bar(SetupStep::account);
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Step 1 of 2: Account"));
    bar.setCurrent(SetupStep::setUp);
    EXPECT_EQ(bar.accessibleName(), QStringLiteral("Step 2 of 2: Set up"));
}

} // namespace
} // namespace ravlo::settings
