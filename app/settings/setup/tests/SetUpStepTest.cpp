#include "SetupFixtures.h"

#include <launcher/fake/FakeLauncher.h>
#include <settings/setup/AccessRow.h>
#include <settings/setup/Hint.h>
#include <settings/setup/PermissionPage.h>
#include <settings/setup/SetUpStep.h>
#include <settings/setup/ShortcutPractice.h>
#include <settings/setup/StepTitle.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/PrimaryButton.h>

#include <QKeyEvent>

namespace ravlo::settings {
namespace {

using testing::SetupState;
using Launch = FakeLauncher::Run;

const QString kMicrophoneHint = QStringLiteral("Microphone access is off for RAVLO. Turn it on in Settings.");
const QString kAccessibilityHint =
    QStringLiteral("Switch on accessibility in Settings. This window carries on by itself.");
const QString kGnome = QStringLiteral("gnome-control-center");
const QString kKde = QStringLiteral("systemsettings");

class SetupPermissionTest : public ui::testing::UiTest {
protected:
    SetupPermissionTest() { launcher.setInstalled({kGnome, kKde}); }

    std::unique_ptr<SetUpStep> shownStep(SetupState &state)
    {
        auto step = std::make_unique<SetUpStep>(*state, launcher);
        step->resize(560, 560);
        step->show();
        advance(2);
        return step;
    }

    static PermissionPage &page(SetUpStep &step)
    {
        PermissionPage *shown = step.permissionPage();
        EXPECT_NE(shown, nullptr);
        return *shown;
    }

    static std::optional<QString> shownHint(SetUpStep &step)
    {
        const Hint *hint = page(step).hint();
        return hint ? std::optional<QString>(hint->text()) : std::nullopt;
    }

    FakeLauncher launcher;
};

TEST_F(SetupPermissionTest, HintsAndButtonTitlesFollowTheRefusals)
{
    struct Case {
        bool microphoneRefused, accessibilityRefused;
        std::optional<QString> hint;
        QString button;
    };
    const std::vector<Case> cases = {
        {false, false, std::nullopt, QStringLiteral("Allow")},
        {true, false, kMicrophoneHint, QStringLiteral("Open Settings")},
        {false, true, kAccessibilityHint, QStringLiteral("Open Settings")},
        {true, true, kMicrophoneHint, QStringLiteral("Open Settings")}, // the microphone's comes first
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SetUpStep::hintText(c.microphoneRefused, c.accessibilityRefused), c.hint);
        EXPECT_EQ(SetUpStep::buttonTitle(c.microphoneRefused, c.accessibilityRefused), c.button);
    }
}

// Neither granted: one press asks for the microphone; its answer arrives later, and a grant then
// leads straight on to the Accessibility prompt, with both requests counted as asked.
TEST_F(SetupPermissionTest, AMicrophoneGrantLeadsStraightToTheAccessibilityPrompt)
{
    SetupState state(clock);
    state.answerLater = true;
    auto step = shownStep(state);
    EXPECT_EQ(page(*step).button().text(), QStringLiteral("Allow"));
    EXPECT_EQ(page(*step).heading().title(), QStringLiteral("Allow access"));
    EXPECT_EQ(page(*step).heading().subtitle(), QStringLiteral("So RAVLO can hear you and type where your cursor is."));

    step->allowNext();
    ASSERT_TRUE(state.hasPendingQuery());
    EXPECT_FALSE(step->askedForMicrophone()) << "asked only once the answer is in";
    EXPECT_EQ(state.accessibilityPrompts, 0);

    state.answerLater = false;
    state.answerMicrophone(true);
    EXPECT_TRUE(step->askedForMicrophone());
    EXPECT_TRUE(step->askedForAccessibility());
    EXPECT_EQ(state.accessibilityPrompts, 1);
    EXPECT_TRUE(page(*step).microphoneRow().granted());
    EXPECT_EQ(shownHint(*step), kAccessibilityHint);
    EXPECT_TRUE(launcher.ran().isEmpty());
}

// The microphone refused: no Accessibility prompt follows; the hint and the button turn to the
// desktop's settings, and the button opens its sound panel, GNOME's first.
TEST_F(SetupPermissionTest, ARefusedMicrophoneOpensTheSoundSettings)
{
    SetupState state(clock);
    state.answerLater = true;
    auto step = shownStep(state);
    step->allowNext();
    state.answerLater = false;
    state.answerMicrophone(false);
    EXPECT_TRUE(step->askedForMicrophone());
    EXPECT_FALSE(step->askedForAccessibility());
    EXPECT_EQ(state.accessibilityPrompts, 0);
    EXPECT_EQ(shownHint(*step), kMicrophoneHint);
    EXPECT_EQ(page(*step).button().text(), QStringLiteral("Open Settings"));
    advance(2);
    const Hint *hint = page(*step).hint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible()) << "faded in";
    const QRectF card = hint->card();
    const QPoint inCard = hint->mapTo(step.get(), QPointF(card.right() - 24, card.center().y()).toPoint());
    // The wash over nothing: its own opacity (the colour itself is too faint to compare).
    EXPECT_NEAR(render(*step).pixelColor(inCard).alphaF(),
                ui::Palette::goldWash.resolve(ui::ThemeMode::isDark(hint)).alphaF(), 0.02)
        << "the card is drawn once it has come";

    page(*step).button().click();
    EXPECT_EQ(launcher.ran(), (QList<Launch>{{kGnome, {QStringLiteral("sound")}}}));
    launcher.setInstalled({kKde});
    page(*step).button().click();
    EXPECT_EQ(launcher.ran().last(), (Launch{kKde, {QStringLiteral("kcm_pulseaudio")}}));
    EXPECT_EQ(state.accessibilityPrompts, 0);
}

// The microphone granted, Accessibility not: the first press prompts, the second (still not
// trusted) opens the accessibility panel; with no settings program installed nothing starts.
TEST_F(SetupPermissionTest, ASecondPressOpensTheAccessibilitySettings)
{
    SetupState state(clock);
    state.grant(true, false);
    auto step = shownStep(state);
    step->allowNext();
    EXPECT_EQ(state.accessibilityPrompts, 1);
    EXPECT_TRUE(step->askedForAccessibility());
    EXPECT_EQ(state.microphoneQueries, 1) << "only the refresh's query: no microphone request";
    EXPECT_EQ(shownHint(*step), kAccessibilityHint);

    step->allowNext();
    EXPECT_EQ(state.accessibilityPrompts, 1);
    EXPECT_EQ(launcher.ran(), (QList<Launch>{{kGnome, {QStringLiteral("universal-access")}}}));
    launcher.setInstalled({kKde});
    step->allowNext();
    EXPECT_EQ(launcher.ran().last(), (Launch{kKde, {QStringLiteral("kcm_access")}}));
    launcher.setInstalled({});
    step->allowNext();
    EXPECT_EQ(launcher.ran().size(), 2);
}

// Both requests refused (the microphone taken back after the Accessibility prompt): only the
// microphone's hint shows and the button opens the sound panel first.
TEST_F(SetupPermissionTest, BothRefusedPutsTheMicrophoneFirst)
{
    SetupState state(clock);
    auto step = shownStep(state);
    state.microphone = true;
    step->allowNext();
    ASSERT_TRUE(step->askedForAccessibility());
    state.grant(false, false);
    EXPECT_TRUE(step->microphoneRefused());
    EXPECT_TRUE(step->accessibilityRefused());
    EXPECT_EQ(shownHint(*step), kMicrophoneHint);
    step->allowNext();
    EXPECT_EQ(launcher.ran(), (QList<Launch>{{kGnome, {QStringLiteral("sound")}}}));
}

// Return on the page presses its button.
TEST_F(SetupPermissionTest, ReturnPressesTheButton)
{
    SetupState state(clock);
    state.grant(true, false);
    auto step = shownStep(state);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(&page(*step), &press);
    EXPECT_EQ(state.accessibilityPrompts, 1);
}

// A granted row: the check mark, "Allowed" and the mint wash once its change has moved.
TEST_F(SetupPermissionTest, AGrantedRowTurnsMint)
{
    SetupState state(clock);
    auto step = shownStep(state);
    AccessRow &row = page(*step).microphoneRow();
    EXPECT_EQ(row.glyphSymbol(), QStringLiteral("mic"));
    EXPECT_EQ(row.status(), QStringLiteral("To hear you"));
    EXPECT_TRUE(ui::testing::near(row.fill(), ui::Palette::raised.resolve(ui::ThemeMode::isDark(&row))));

    state.grant(true, false);
    EXPECT_EQ(row.glyphSymbol(), QStringLiteral("checkmark"));
    EXPECT_EQ(row.status(), QStringLiteral("Allowed"));
    EXPECT_EQ(row.accessibleName(), QStringLiteral("Microphone, Allowed"));
    advance(2);
    EXPECT_TRUE(ui::testing::near(row.fill(), ui::Palette::mintWash.resolve(ui::ThemeMode::isDark(&row))));
    EXPECT_EQ(page(*step).accessibilityRow().status(), QStringLiteral("To write where your cursor is"));
}

// Both granted: the practice page and no rows. A grant taken back brings the permission page
// back with the asked flags as they were.
TEST_F(SetupPermissionTest, ThePagesSwapWithTheGrantsAndKeepTheAskedFlags)
{
    SetupState state(clock);
    state.grant(true, false);
    auto step = shownStep(state);
    step->allowNext();
    ASSERT_TRUE(step->askedForAccessibility());
    state.grant(true, true);
    advance(2);
    ASSERT_NE(step->practicePage(), nullptr);
    EXPECT_EQ(step->permissionPage(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the page that left
    EXPECT_EQ(step->findChild<AccessRow *>(), nullptr);

    state.grant(true, false);
    advance(2);
    ASSERT_NE(step->permissionPage(), nullptr);
    EXPECT_TRUE(step->askedForAccessibility());
    EXPECT_EQ(shownHint(*step), kAccessibilityHint);
}

} // namespace
} // namespace ravlo::settings
