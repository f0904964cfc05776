// The trigger picker on a state object on fakes: the menu for preset and custom triggers, the
// recording that writes the settings, the gesture options per input and the problem line.

#include "PickerFixture.h"

#include <settings/trigger/RecordingField.h>
#include <settings/trigger/ShortcutMenuButton.h>
#include <settings/trigger/ShortcutModePicker.h>
#include <settings/trigger/ShortcutPicker.h>
#include <settings/trigger/ShortcutProblem.h>

#include "core/state/SettingsStore.h"
#include "keys/fake/FakeKeys.h"

#include <ui/widgets/buttons/TextButton.h>
#include <ui/widgets/controls/MenuLabel.h>
#include <ui/widgets/controls/PillPicker.h>
#include <ui/widgets/text/TextBlock.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <vector>

namespace ravlo::settings {
namespace {

using namespace testing;

// Key code 40 here is the canonical code of K, the one a recorded trigger holds. The fixture's kK
// carries the X keycode 45 instead, and its own 40 belongs to kD, so the two numberings must not
// be mixed.
const Trigger kControlOptionK{Trigger::Keys{40, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
                              Trigger::Mode::toggle};
const QString kAddAModifier =
    QStringLiteral("Add Super, Alt or Ctrl, or choose a function key, so it doesn't type a character.");

// The menu as lines: "v title" for a checked item, "  title" for another, "---" for a divider.
QStringList menuLines(const QMenu &menu)
{
    // An item counts as checked when it has an icon, since the menu draws its check mark that way;
    // isChecked() is not consulted. Both prefixes are two characters wide, so the titles line up
    // in a failure message.
    QStringList lines;
    for (const QAction *item : menu.actions()) {
        if (item->isSeparator())
            lines << QStringLiteral("---");
        else
            lines << (item->icon().isNull() ? QStringLiteral("  ") : QStringLiteral("v ")) + item->text();
    }
    return lines;
}

// Finds an item by its exact title, without the "v " or two spaces that menuLines() puts in front.
// The first match wins, and a missing title gives nullptr, which choose() reports.
QAction *menuItem(const QMenu &menu, const QString &text)
{
    for (QAction *item : menu.actions()) {
        if (item->text() == text)
            return item;
    }
    return nullptr;
}

QStringList labels(const QList<ui::PillSegment> &segments)
{
    QStringList all;
    for (const ui::PillSegment &segment : segments)
        all << segment.label;
    return all;
}

// Each test holds its picker in a local variable, so the picker is gone before TearDown() resets
// the state it was built on. A picker kept as a member here would outlive that state.
class ShortcutPickerTest : public StateFixture {
protected:
    void SetUp() override
    {
        StateFixture::SetUp();
        buildState();
    }

    // The picker has to be shown, because isVisible() of its children is true only while their
    // parents are visible. Showing and settling here lets the tests read visibility straight away.
    std::unique_ptr<ShortcutPicker> makePicker(bool compact = true, bool showsMode = false)
    {
        auto picker = std::make_unique<ShortcutPicker>(*state, compact, showsMode);
        picker->resize(picker->sizeHint());
        picker->show();
        settle();
        return picker;
    }

    // Triggers the action directly, without popping up the menu. A failed ASSERT leaves this
    // helper but not the calling test; it is there so that a mistyped title is named and a null
    // action is never triggered.
    void choose(ShortcutPicker &picker, const QString &item)
    {
        QAction *action = menuItem(*picker.menuButton()->menu(), item);
        ASSERT_NE(action, nullptr) << item.toStdString();
        action->trigger();
        settle();
    }

    // Sends a press and a release to a throwaway widget. The target does not matter, because the
    // recorder's monitor sits on the application and reads the event before the widget does. Both
    // events carry the same modifiers, which is enough for a modifier key alone: the recorder
    // tracks by itself which modifier keys went down and up.
    void type(const XKey &key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget target;
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QKeyEvent event = keyEvent(type, key, modifiers);
            QApplication::sendEvent(&target, &event);
        }
    }
    // Sends one half of a key stroke, so that a modifier can stay down while type() sends another
    // key. A key left down here does not leak into a later recording, as start() begins with no
    // modifier held.
    void hold(const XKey &key, bool down, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget target;
        QKeyEvent event = keyEvent(down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers);
        QApplication::sendEvent(&target, &event);
    }

    // The trigger in the state's settings, which changes at once. savedTrigger() reads the file
    // instead and follows only after the save delay.
    std::string trigger() const { return stored(state->settings().trigger); }
};

TEST_F(ShortcutPickerTest, TheMenuListsThePresetsAndACustomTrigger)
{
    struct Case {
        Trigger trigger;
        QStringList lines;
    };
    const QString record = QStringLiteral("Record a new shortcut…");
    // The five preset rows and the record row are the same in every case. A trigger that is no
    // preset adds a checked row of its own between two dividers, and then no preset is checked.
    const std::vector<Case> cases = {
        {Trigger::fnHold,
         {"v Hold right Ctrl", "  Double-tap right Ctrl", "  Hold right Super", "  Hold right Alt", "  Ctrl+Alt+D",
          "---", "  " + record}},
        {Trigger::controlOptionD,
         {"  Hold right Ctrl", "  Double-tap right Ctrl", "  Hold right Super", "  Hold right Alt", "v Ctrl+Alt+D",
          "---", "  " + record}},
        {kControlOptionK,
         {"  Hold right Ctrl", "  Double-tap right Ctrl", "  Hold right Super", "  Hold right Alt", "  Ctrl+Alt+D",
          "---", "v Ctrl+Alt+K", "---", "  " + record}},
        {Trigger{Modifier::leftShift, Trigger::Mode::doubleTap},
         {"  Hold right Ctrl", "  Double-tap right Ctrl", "  Hold right Super", "  Hold right Alt", "  Ctrl+Alt+D",
          "---", "v Double-tap left Shift", "---", "  " + record}},
    };
    auto picker = makePicker();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.title().toStdString());
        // One picker lives through all the cases, and nothing settles between the change and the
        // checks, so the menu and the accessible name must already follow the settings when
        // setTrigger() returns.
        setTrigger(c.trigger);
        EXPECT_EQ(menuLines(*picker->menuButton()->menu()).join(u'\n').toStdString(),
                  c.lines.join(u'\n').toStdString());
        EXPECT_EQ(picker->menuButton()->accessibleName(), QStringLiteral("Shortcut: ") + c.trigger.title());
        EXPECT_EQ(picker->menuButton()->height(), ShortcutMenuButton::kHeight);
    }

    // The custom row does nothing; a preset is chosen input and mode together.
    choose(*picker, QStringLiteral("Double-tap left Shift"));
    // The last case of the loop left this very trigger set, so an unchanged value shows that
    // choosing the custom row has no effect.
    EXPECT_EQ(trigger(), stored(Trigger{Modifier::leftShift, Trigger::Mode::doubleTap}));
    choose(*picker, QStringLiteral("Hold right Super"));
    EXPECT_EQ(trigger(), "rcmd_hold");
}

// A recorded combination becomes a toggle trigger, a recorded modifier key a hold trigger,
// written to the settings (and saved by the state); the menu then shows it.
TEST_F(ShortcutPickerTest, ARecordedKeyBecomesTheTrigger)
{
    auto picker = makePicker(false, true);
    ASSERT_NE(picker->modePicker(), nullptr);
    struct Case {
        const char *name;
        std::function<void()> keys;
        std::string trigger;
    };
    const std::vector<Case> cases = {
        {"Ctrl+Alt+K",
         [&] {
             // The modifiers of an event are those held before it: Ctrl goes down with none, Alt
             // with Ctrl, K with both. Alt spoils Ctrl as a lone modifier, and the press of K
             // records the combination, so K's release already comes after the recording.
             hold(kLeftCtrl, true);
             hold(kLeftAlt, true, Qt::ControlModifier);
             type(kK, Qt::ControlModifier | Qt::AltModifier);
         },
         stored(kControlOptionK)},
        {"right Super alone", [&] { type(kRightSuper); }, "rcmd_hold"},
        {"right Ctrl alone", [&] { type(kRightCtrl); }, "fn_hold"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from a trigger that none of them expects, so a recording that wrote
        // nothing could not pass.
        setTrigger(Trigger::rightOptionHold);
        choose(*picker, QStringLiteral("Record a new shortcut…"));
        EXPECT_TRUE(picker->recorder().isRecording());
        EXPECT_TRUE(state->hotkeys().isSuspended());
        EXPECT_TRUE(picker->recordingField()->isVisible());
        EXPECT_FALSE(picker->menuButton()->isVisible());
        EXPECT_FALSE(picker->modePicker()->isVisible()) << "no gesture picker while recording";
        EXPECT_EQ(picker->recordingField()->prompt(), QStringLiteral("Press the key you want…"));
        c.keys();
        settle();
        EXPECT_FALSE(picker->recorder().isRecording());
        EXPECT_FALSE(state->hotkeys().isSuspended());
        // The settings change as soon as the key is recorded. The file and the hot keys are
        // checked further down, once the clock has passed the save delay.
        EXPECT_EQ(trigger(), c.trigger);
        EXPECT_TRUE(picker->menuButton()->isVisible());
        EXPECT_FALSE(picker->recordingField()->isVisible());
        EXPECT_TRUE(picker->modePicker()->isVisible());
        EXPECT_EQ(picker->menuButton()->label()->text(), state->settings().trigger.title());
        advance(0.3); // the state's save delay
        EXPECT_EQ(savedTrigger(), c.trigger);
        EXPECT_EQ(stored(state->hotkeys().trigger()), c.trigger);
    }
}

// Cancel, Escape and hiding the picker each end the recording and leave the trigger as it was.
TEST_F(ShortcutPickerTest, CancellingLeavesTheTrigger)
{
    auto picker = makePicker();
    const std::vector<std::pair<const char *, std::function<void()>>> endings = {
        {"Cancel", [&] { picker->recordingField()->cancelButton()->click(); }},
        {"Escape", [&] { type(kEscape); }},
        {"hiding the picker", [&] { picker->hide(); }},
        {"destroying the picker", [&] { picker.reset(); }},
    };
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        // A picker that was destroyed is built anew, and one that was merely hidden is shown again
        // below, so every ending starts from a visible picker.
        if (!picker)
            picker = makePicker();
        picker->show();
        choose(*picker, QStringLiteral("Record a new shortcut…"));
        ASSERT_TRUE(state->hotkeys().isSuspended());
        end();
        settle();
        EXPECT_FALSE(state->hotkeys().isSuspended());
        // One of the endings destroys the picker, so its recorder may be asked only if it still
        // exists. The hot keys must be resumed in either case, which is why that check stands
        // outside the condition.
        if (picker) {
            EXPECT_FALSE(picker->recorder().isRecording());
        }
        // Nothing in this test sets a trigger, so this is the one that fresh settings start with.
        EXPECT_EQ(trigger(), "fn_hold");
    }
}

TEST_F(ShortcutPickerTest, TheGestureOptionsFollowTheInput)
{
    auto picker = makePicker(false, true);
    ShortcutModePicker *modes = picker->modePicker();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->picker()->accessibleName(), QStringLiteral("Gesture"));
    struct Case {
        Trigger trigger;
        QStringList options;
        QString chosen; // the option chosen next
        std::string after;
    };
    // A modifier key offers Hold and Tap twice, a key combination Hold and Toggle. Tap twice on
    // right Ctrl gives another preset, stored by its name "fn_double".
    const std::vector<Case> cases = {
        {Trigger::fnHold, {"Hold", "Tap twice"}, "Tap twice", "fn_double"},
        {Trigger::controlOptionD, {"Hold", "Toggle"}, "Hold", stored(Trigger{Trigger::controlOptionD.input})},
        {kControlOptionK, {"Hold", "Toggle"}, "Hold", stored(Trigger{kControlOptionK.input, Trigger::Mode::hold})},
        // From a combination recorded as toggle to a modifier preset: the options change with it.
        {Trigger::rightOptionHold,
         {"Hold", "Tap twice"},
         "Tap twice",
         stored(Trigger{Modifier::rightOption, Trigger::Mode::doubleTap})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.trigger.title().toStdString());
        setTrigger(c.trigger);
        // Fetched again after each change of trigger, so the checks do not depend on the earlier
        // pointer still being the picker's current one.
        modes = picker->modePicker();
        EXPECT_EQ(labels(modes->picker()->options()), c.options);
        EXPECT_EQ(modes->picker()->selection().toInt(), int(c.trigger.mode));
        // The options come from the same function for the same input, which gives the value behind
        // a label. The test can then request that value by emitting the control's signal, with no
        // click at a position.
        const QList<ui::PillChoice> options = ShortcutModePicker::options(c.trigger.input);
        const auto chosen = std::find_if(options.begin(), options.end(),
                                         [&](const ui::PillChoice &option) { return option.label == c.chosen; });
        ASSERT_NE(chosen, options.end());
        emit modes->picker()->selectionRequested(chosen->value);
        EXPECT_EQ(trigger(), c.after);
        // The control shows the new choice because the settings changed: the request travels to
        // the settings and comes back as the selection.
        EXPECT_EQ(modes->picker()->selection().toInt(), int(state->settings().trigger.mode));
    }
}

// The problem line shows the recorder's refusal, else the hot keys' registration problem, else
// nothing; choosing a preset removes a refusal at once.
TEST_F(ShortcutPickerTest, TheProblemLineShowsTheRefusalThenTheRegistrationProblem)
{
    auto picker = makePicker();
    ShortcutProblem *line = picker->problemLine();
    EXPECT_FALSE(line->isVisible());
    EXPECT_EQ(line->text(), QString());

    // A combination the desktop refuses, once the state has saved it and the hot keys claim it.
    constexpr quint8 ctrlAlt = ComboModifiers::control | ComboModifiers::option;
    // Set up before the preset is chosen, because the claim follows the save. Key code 2 is the
    // canonical code of D, so this is the combination of the Ctrl+Alt+D preset.
    fakeKeys->refuseCombination(2, ctrlAlt, QStringLiteral("taken"));
    choose(*picker, QStringLiteral("Ctrl+Alt+D"));
    advance(0.3);
    const QString taken =
        QStringLiteral("Ctrl+Alt+D is already used by another app or by Linux. Choose another shortcut.");
    ASSERT_EQ(state->hotkeys().registrationProblem(), taken);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->text(), taken);

    // A refusal comes first, and stays after Cancel.
    choose(*picker, QStringLiteral("Record a new shortcut…"));
    type(kA);
    EXPECT_EQ(line->text(), kAddAModifier);
    picker->recordingField()->cancelButton()->click();
    settle();
    EXPECT_EQ(line->text(), kAddAModifier);

    // A preset clears the refusal at once; the registration problem shows again until the
    // saved preset is claimed.
    choose(*picker, QStringLiteral("Hold right Alt"));
    // The settings already hold right Alt, but the hot keys still have the refused Ctrl+Alt+D
    // until the save delay has passed. With the refusal gone, their problem is the next one in
    // line.
    EXPECT_EQ(line->text(), taken);
    advance(0.3);
    EXPECT_EQ(line->text(), QString());
    EXPECT_FALSE(line->isVisible());
}

TEST_F(ShortcutPickerTest, TheCompactProblemLineWrapsWithin260)
{
    for (const bool compact : {true, false}) {
        SCOPED_TRACE(compact ? "compact" : "full");
        // Built on its own with a refusal text passed in, so the layout is tested without
        // recording anything.
        ShortcutProblem line(state->hotkeys(), kAddAModifier, compact);
        // The compact line takes its preferred size cut to the compact width, the full one a
        // generous 900, where the text fits on one line. The height is set in a second step
        // because it depends on the width reached here.
        line.resize(compact ? line.sizeHint().boundedTo(QSize(ShortcutProblem::kCompactWidth, 1000)) : QSize(900, 20));
        line.resize(line.width(), line.heightForWidth(line.width()));
        line.show();
        settle();
        const auto *text = line.findChild<ui::TextBlock *>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), kAddAModifier);
        if (compact) {
            EXPECT_LE(line.width(), ShortcutProblem::kCompactWidth);
            EXPECT_GT(text->lineCount(text->width()), 1) << "wrapped, not cut";
            EXPECT_EQ(line.maximumWidth(), ShortcutProblem::kCompactWidth);
        } else {
            EXPECT_EQ(text->lineCount(text->width()), 1);
        }
    }
}

} // namespace
} // namespace ravlo::settings
