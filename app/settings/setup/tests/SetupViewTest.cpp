#include "SetupFixtures.h"

#include <launcher/fake/FakeLauncher.h>
#include <settings/setup/AccessRow.h>
#include <settings/setup/PermissionPage.h>
#include <settings/setup/SetUpStep.h>
#include <settings/setup/SetupAura.h>
#include <settings/setup/SetupView.h>
#include <settings/setup/ShortcutPractice.h>
#include <settings/setup/StepBar.h>
#include <settings/setup/StepTitle.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/buttons/AuroraButton.h>

#include <QGuiApplication>

namespace ravlo::settings {
namespace {

using testing::SetupState;

class SetupViewTest : public ui::testing::UiTest {
protected:
    // The view over `state`, shown, with its first movements over.
    std::unique_ptr<SetupView> shownView(SetupState &state, SetupView::AccountFormMaker makeForm = {})
    {
        auto view = std::make_unique<SetupView>(*state, launcher, std::move(makeForm));
        view->show();
        advance(3);
        return view;
    }

    FakeLauncher launcher;
};

// The account step: its heading, the host's account form under it across the page's width
// inside its 40-point margins, the privacy line and the bar at position 1, even with both grants
// and the finished flag; checking looks the same.
TEST_F(SetupViewTest, SignedOutOrCheckingShowsTheAccountStep)
{
    for (const auto account : {AccountState::State::signedOut, AccountState::State::checking}) {
        SetupState state(clock, account);
        state.grant(true, true);
        state.setOnboarded(true);
        int formsMade = 0;
        auto view = shownView(state, [&formsMade] {
            ++formsMade;
            auto form = std::make_unique<QWidget>();
            form->setObjectName(QStringLiteral("account form"));
            form->setFixedHeight(120);
            return form;
        });
        EXPECT_EQ(view->step(), SetupStep::account);
        EXPECT_EQ(view->stepBar().accessibleName(), QStringLiteral("Step 1 of 2: Account"));
        ASSERT_NE(view->page(), nullptr);
        EXPECT_EQ(view->setUpStep(), nullptr);
        const auto *title = view->page()->findChild<StepTitle *>();
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->title(), QStringLiteral("Sign in or create an account"));
        EXPECT_EQ(title->subtitle(), std::nullopt);
        EXPECT_EQ(formsMade, 1);
        const auto *form = view->page()->findChild<QWidget *>(QStringLiteral("account form"));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        const QRect placed(form->mapTo(view->page(), QPoint()), form->size());
        EXPECT_GT(placed.top(), title->mapTo(view->page(), QPoint()).y() + title->height());
        EXPECT_EQ(placed.left(), 40);
        EXPECT_EQ(placed.width(), SetupView::kWidth - 80);
        EXPECT_TRUE(ui::ThemeMode::isDark(view.get())) << "the setup is dark in a light desktop";
    }
    EXPECT_EQ(SetupView::accountTitle(Edition::Kind::Enterprise), QStringLiteral("Sign in"));
}

// Signing in slides the set-up step in: the bar moves on, the aura grows to 320 on Motion::drift,
// and with both grants but no finished flag the step opens on the practice page.
TEST_F(SetupViewTest, SigningInMovesToTheSetUpStep)
{
    SetupState state(clock, AccountState::State::signedOut);
    state.grant(true, true);
    auto view = shownView(state);
    EXPECT_DOUBLE_EQ(view->auraHeightNow(), 230.4);
    EXPECT_EQ(view->aura().geometry(), QRect(0, 640 - 230, 560, 230));

    state.account().setState(AccountState::State::signedIn);
    EXPECT_EQ(view->step(), SetupStep::setUp);
    EXPECT_EQ(view->stepBar().accessibleName(), QStringLiteral("Step 2 of 2: Set up"));
    EXPECT_EQ(view->page()->x(), 24) << "the new page starts 24 points to the right";
    advance(0.1);
    EXPECT_GT(view->page()->x(), 0);
    EXPECT_LT(view->page()->x(), 24);
    advance(0.5);
    EXPECT_EQ(view->page()->x(), 0);
    EXPECT_GT(view->auraHeightNow(), 230.4);
    EXPECT_LT(view->auraHeightNow(), 320);
    advance(1.0);
    EXPECT_DOUBLE_EQ(view->auraHeightNow(), 320);
    EXPECT_EQ(view->aura().geometry(), QRect(0, 320, 560, 320));
    ASSERT_NE(view->setUpStep(), nullptr);
    EXPECT_NE(view->setUpStep()->practicePage(), nullptr);
}

// Finishing writes the preference while the window is still up: setup is complete, yet the view
// keeps the set-up step (and its practice page), with the account step shown as done.
TEST_F(SetupViewTest, TheStepStaysWhenSetupCompletesWhileShown)
{
    SetupState state(clock);
    state.grant(true, true);
    auto view = shownView(state);
    int done = 0;
    QObject::connect(view.get(), &SetupView::done, [&] { ++done; });
    ASSERT_NE(view->setUpStep(), nullptr);
    ShortcutPractice *practice = view->setUpStep()->practicePage();
    ASSERT_NE(practice, nullptr);

    practice->finishButton().click();
    EXPECT_EQ(done, 1);
    state.setOnboarded(true);
    EXPECT_EQ(currentSetupStep(*state), std::nullopt);
    state.trusted = false; // any later change of the grants makes the view look again
    state->refreshPermissions();
    state.grant(true, true);
    advance(2);
    EXPECT_EQ(view->step(), SetupStep::setUp);
    EXPECT_EQ(view->stepBar().accessibleName(), QStringLiteral("Step 2 of 2: Set up"));
    EXPECT_EQ(StepBar::sign(SetupStep::account, view->stepBar().current()), StepBar::Sign::done);
    EXPECT_NE(view->setUpStep()->practicePage(), nullptr);
}

// The aura is calm on the account step whatever the dictation does; on the set-up step it
// listens while recording and writes while transcribing. The view follows the state.
TEST_F(SetupViewTest, TheAurasMoodAndHeightFollowStepAndDictation)
{
    using Mood = ui::AuraMood;
    const std::vector<std::pair<StrellState, Mood>> onSetUp = {
        {StrellState::idle(), Mood::Calm},
        {StrellState::listening(), Mood::Listening},
        {StrellState::speaking(), Mood::Listening},
        {StrellState::preparing(), Mood::Calm},
        {StrellState::transcribing(), Mood::Writing},
        {StrellState::inserting(), Mood::Calm},
        {StrellState::announcing(QStringLiteral("Ready")), Mood::Calm},
        {StrellState::error(QStringLiteral("No microphone")), Mood::Calm},
    };
    for (const auto &[dictation, mood] : onSetUp) {
        EXPECT_EQ(SetupView::moodFor(SetupStep::setUp, dictation), mood) << dictation.describe().toStdString();
        EXPECT_EQ(SetupView::moodFor(SetupStep::account, dictation), Mood::Calm) << dictation.describe().toStdString();
    }
    EXPECT_DOUBLE_EQ(SetupView::auraHeight(SetupStep::account), 230.4);
    EXPECT_DOUBLE_EQ(SetupView::auraHeight(SetupStep::setUp), 320);

    SetupState state(clock, AccountState::State::signedOut);
    auto view = shownView(state);
    state->setStrellState(StrellState::listening());
    EXPECT_EQ(view->aura().mood(), Mood::Calm);
    state.account().setState(AccountState::State::signedIn);
    EXPECT_EQ(view->aura().mood(), Mood::Listening);
    state->setStrellState(StrellState::transcribing());
    EXPECT_EQ(view->aura().mood(), Mood::Writing);
    state->setStrellState(StrellState::idle());
    EXPECT_EQ(view->aura().mood(), Mood::Calm);
}

// A grant made in the desktop's settings shows when the application becomes active again,
// without waiting for the state's own checks.
TEST_F(SetupViewTest, BecomingActiveReadsTheGrantsAgain)
{
    SetupState state(clock);
    state.grant(true, false);
    auto view = shownView(state);
    ASSERT_NE(view->setUpStep(), nullptr);
    PermissionPage *page = view->setUpStep()->permissionPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->accessibilityRow().granted());

    state.trusted = true;
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_FALSE(state->permissionsGranted().accessibility);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(state->permissionsGranted().accessibility);
    advance(2);
    EXPECT_NE(view->setUpStep()->practicePage(), nullptr) << "both granted: the practice page follows";
}

// A grant taken back while signed in and finished makes the set-up step due again, and its
// permission page shows the microphone as not allowed.
TEST_F(SetupViewTest, ARevokedGrantShowsItsRowAsNotAllowed)
{
    SetupState state(clock);
    state.grant(false, true);
    state.setOnboarded(true);
    EXPECT_EQ(currentSetupStep(*state), SetupStep::setUp);
    auto view = shownView(state);
    ASSERT_NE(view->setUpStep(), nullptr);
    PermissionPage *page = view->setUpStep()->permissionPage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->microphoneRow().granted());
    EXPECT_EQ(page->microphoneRow().status(), QStringLiteral("To hear you"));
    EXPECT_TRUE(page->accessibilityRow().granted());
}

} // namespace
} // namespace ravlo::settings
