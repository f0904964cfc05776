#include "SetupFixtures.h"

#include <launcher/fake/FakeLauncher.h>
#include <settings/setup/PracticeField.h>
#include <settings/setup/SetUpStep.h>
#include <settings/setup/SetupView.h>
#include <settings/setup/ShortcutPractice.h>
#include <settings/setup/WelcomeCopy.h>
#include <settings/trigger/ShortcutPicker.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/Orb.h>
#include <ui/widgets/buttons/AuroraButton.h>

#include <QKeyEvent>
#include <QPlainTextEdit>

namespace ravlo::settings {
namespace {

using testing::SetupState;

class SetupPracticeTest : public ui::testing::UiTest {
protected:
    std::unique_ptr<ShortcutPractice> shownPage(SetupState &state, ShortcutPractice::PickerMaker picker = {})
    {
        auto page = std::make_unique<ShortcutPractice>(*state, picker);
        page->resize(560, 560);
        page->show();
        advance(1);
        return page;
    }

    static void press(QWidget &widget, Qt::Key key)
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Return ? QStringLiteral("\r") : QString());
        QCoreApplication::sendEvent(&widget, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &up);
    }
};

// Shown, the page is the sink: the first dictation becomes the text, the next follows after one
// space. Hidden, it is the sink no more.
TEST_F(SetupPracticeTest, DictationsAreAppendedAfterOneSpace)
{
    SetupState state(clock);
    EXPECT_FALSE(state->practiceSink);
    auto page = shownPage(state);
    ASSERT_TRUE(state->practiceSink);
    state->practiceSink(QStringLiteral("Hello there."));
    EXPECT_EQ(page->practice(), QStringLiteral("Hello there."));
    state->practiceSink(QStringLiteral("How are you?"));
    EXPECT_EQ(page->practice(), QStringLiteral("Hello there. How are you?"));

    page->hide();
    EXPECT_FALSE(state->practiceSink);
    page->show();
    EXPECT_TRUE(state->practiceSink);
    page.reset();
    EXPECT_FALSE(state->practiceSink);
}

TEST_F(SetupPracticeTest, WordsAreHeardOnlyWhileAPracticeDictationRecordsOrTranscribes)
{
    const QString words = QStringLiteral("hello from");
    struct Case {
        bool practice;
        QString preview;
        StrellState state;
        bool heard;
    };
    const std::vector<Case> cases = {
        {true, words, StrellState::listening(), true},
        {true, words, StrellState::speaking(), true},
        {true, words, StrellState::transcribing(), true},
        {true, words, StrellState::preparing(), false},
        {true, words, StrellState::inserting(), false},
        {true, words, StrellState::idle(), false},
        {true, words, StrellState::error(QStringLiteral("No microphone")), false},
        {true, QString(), StrellState::listening(), false},
        {false, words, StrellState::listening(), false}, // another application is in front
    };
    for (const Case &c : cases) {
        const std::optional<QString> heard = ShortcutPractice::hearing(c.practice, c.preview, c.state);
        EXPECT_EQ(heard, c.heard ? std::optional<QString>(words) : std::nullopt) << c.state.describe().toStdString();
    }

    // On the page: the field shows its text, a space and the words, the editor steps aside and
    // the orb listens; when the words go the editor is back and the orb rests.
    SetupState state(clock);
    auto page = shownPage(state);
    page->append(QStringLiteral("Hi."));
    state->setDictatingIntoPractice(true);
    state->setStrellState(StrellState::listening());
    state->setLivePreview(words, 0);
    EXPECT_EQ(page->hearing(), words);
    EXPECT_EQ(page->field().heardText(), QStringLiteral("Hi. hello from"));
    EXPECT_FALSE(page->field().editor()->isVisible());
    EXPECT_TRUE(page->orb().listening());
    EXPECT_DOUBLE_EQ(page->orb().level(), 0.35);
    state->setStrellState(StrellState::preparing());
    EXPECT_EQ(page->hearing(), std::nullopt);
    EXPECT_TRUE(page->field().editor()->isVisible());
    EXPECT_FALSE(page->orb().listening());
    EXPECT_DOUBLE_EQ(page->orb().level(), 0);
}

// The sentence and the placeholder for a hold, a double-tap and a toggle trigger, with the
// Linux key names; the page follows a change of trigger at once.
TEST_F(SetupPracticeTest, TheHowToAndPlaceholderFollowTheTrigger)
{
    struct Case {
        Trigger trigger;
        QString howTo, placeholder;
    };
    const std::vector<Case> cases = {
        {Trigger::fnHold,
         QStringLiteral("Hold right Ctrl, speak as you would to a friend, and let go. Your words appear where your "
                        "cursor is. Double-tap right Ctrl to keep talking hands-free."),
         QStringLiteral("Try it here: hold right Ctrl and say hello.")},
        {Trigger::fnDoubleTap,
         QStringLiteral("Double-tap right Ctrl, speak as you would to a friend, and tap right Ctrl again. Your words "
                        "appear where your cursor is."),
         QStringLiteral("Try it here: double-tap right Ctrl and say hello.")},
        {Trigger::controlOptionD,
         QStringLiteral("Press Ctrl+Alt+D, speak as you would to a friend, and press Ctrl+Alt+D again. Your words "
                        "appear where your cursor is."),
         QStringLiteral("Try it here: press Ctrl+Alt+D and say hello.")},
    };
    SetupState state(clock);
    auto page = shownPage(state);
    for (const Case &c : cases) {
        EXPECT_EQ(WelcomeCopy::howTo(c.trigger), c.howTo);
        EXPECT_EQ(ShortcutPractice::placeholder(c.trigger), c.placeholder);
        Settings settings = state->settings();
        settings.trigger = c.trigger;
        state->setSettings(settings);
        EXPECT_EQ(page->howToText(), c.howTo);
        EXPECT_EQ(page->field().placeholder(), c.placeholder);
    }
}

// Closing the setup window while the practice page shows takes the sink away.
TEST_F(SetupPracticeTest, ClosingTheWindowRemovesTheSink)
{
    SetupState state(clock);
    state.grant(true, true);
    FakeLauncher launcher;
    SetupView view(*state, launcher);
    view.show();
    advance(2);
    ASSERT_NE(view.setUpStep(), nullptr);
    ASSERT_NE(view.setUpStep()->practicePage(), nullptr);
    EXPECT_TRUE(state->practiceSink);
    view.close();
    EXPECT_FALSE(state->practiceSink);
}

// Return in the field makes a new line and does not finish; Return elsewhere on the page
// presses "Start using RAVLO".
TEST_F(SetupPracticeTest, ReturnInTheFieldAddsALine)
{
    SetupState state(clock);
    auto page = shownPage(state);
    int done = 0;
    QObject::connect(page.get(), &ShortcutPractice::done, [&] { ++done; });
    page->append(QStringLiteral("First"));
    QPlainTextEdit *editor = page->field().editor();
    editor->moveCursor(QTextCursor::End);
    press(*editor, Qt::Key_Return);
    EXPECT_EQ(page->practice(), QStringLiteral("First\n"));
    EXPECT_EQ(done, 0);

    press(*page, Qt::Key_Return);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(page->finishButton().text(), QStringLiteral("Start using RAVLO"));
}

// The picker comes from the maker, in the page's bottom row; without one a placeholder of its
// height stands there.
TEST_F(SetupPracticeTest, ThePickerSlotTakesTheMadePicker)
{
    SetupState state(clock);
    QWidget *made = nullptr;
    auto page = shownPage(state, [&made](QWidget *parent) {
        made = new QWidget(parent);
        made->setObjectName(QStringLiteral("picker"));
        return made;
    });
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&page->picker(), made);
    EXPECT_TRUE(made->isVisible());

    auto none = shownPage(state, [](QWidget *) -> QWidget * { return nullptr; });
    EXPECT_EQ(none->picker().height(), ShortcutPractice::kPickerHeight);
    auto plain = shownPage(state);
    EXPECT_NE(qobject_cast<ShortcutPicker *>(&plain->picker()), nullptr) << "the compact trigger picker by default";
}

} // namespace
} // namespace ravlo::settings
