// The trigger picker on the X display (Xvfb and openbox under scripts/test), on the state's X11
// keys layer: keys pressed through XTest as a user's reach the focused window and the keys
// layer's watch alike. While the picker records they reach no field and the trigger starts no
// dictation; after Cancel, Escape or hiding the picker both work again; a recorded trigger is
// saved and claimed. The gestures and the save run on a ManualClock; only the X server's
// answers are waited for.

#include "PickerFixture.h"

#include <settings/trigger/RecordingField.h>
#include <settings/trigger/ShortcutMenuButton.h>
#include <settings/trigger/ShortcutPicker.h>
#include <settings/trigger/ShortcutProblem.h>

#include "keys/linux/X11Keys.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <ui/widgets/buttons/TextButton.h>

#include <QAction>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "keys/tests/OtherXProgram.h"

#include <functional>
#include <vector>

namespace ravlo::settings {
namespace {

using namespace std::chrono_literals;
using ravlo::testing::OtherXProgram;
using testing::stored;

constexpr auto kPatience = 20s; // for the X server on a busy machine

class ShortcutPickerX11Test : public testing::StateFixture {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        StateFixture::SetUp();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        buildState(std::make_unique<X11Keys>());
        ASSERT_TRUE(state->hotkeys().isArmed());
        QObject::connect(&state->keys(), &Keys::keyEvent, &state->keys(), [this] { ++watched; });
        QObject::connect(&state->hotkeys(), &HotkeyManager::dictationStart, &state->hotkeys(), [this] { ++starts; });
        QObject::connect(&state->hotkeys(), &HotkeyManager::dictationStop, &state->hotkeys(), [this] { ++stops; });
        user = std::make_unique<OtherXProgram>();
        ASSERT_TRUE(user->isOpen());

        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("trigger picker"));
        auto *layout = new QVBoxLayout(window.get());
        field = new QLineEdit(window.get());
        picker = new ShortcutPicker(*state, true, false, window.get());
        layout->addWidget(field);
        layout->addWidget(picker);
        window->setGeometry(80, 80, 420, 160);
        window->show();
        window->activateWindow();
        field->setFocus();
        ASSERT_TRUE(waitUntil(
            [&] { return window->isActiveWindow() && field->hasFocus() && QGuiApplication::focusWindow(); }, kPatience))
            << "the window has the keyboard";
    }
    void TearDown() override
    {
        window.reset();
        user.reset();
        StateFixture::TearDown();
    }

    // The user presses or lets go of a key; returns once the keys layer has seen it (the
    // hot keys act on what it reports at once).
    void key(unsigned int keycode, bool down)
    {
        const int seen = watched + 1;
        user->key(keycode, down);
        ASSERT_TRUE(waitUntil([&] { return watched >= seen; }, kPatience)) << "the watch saw key " << keycode;
    }
    void tap(unsigned int keycode)
    {
        key(keycode, true);
        key(keycode, false);
    }

    // The trigger (right Ctrl held) as the user uses it: a dictation starts at the press and
    // stops at the release a second later.
    void dictate()
    {
        const int started = starts, stopped = stops;
        key(testing::kRightCtrl.keycode, true);
        EXPECT_EQ(starts, started + 1) << "the press starts a dictation";
        clock.advance(1s);
        key(testing::kRightCtrl.keycode, false);
        EXPECT_EQ(stops, stopped + 1);
    }

    void startRecording()
    {
        QAction *record = nullptr;
        for (QAction *item : picker->menuButton()->menu()->actions()) {
            if (item->text() == QStringLiteral("Record a new shortcut…"))
                record = item;
        }
        ASSERT_NE(record, nullptr);
        record->trigger();
        ASSERT_TRUE(picker->recorder().isRecording());
    }

    // While recording: right Ctrl held with Shift (which spoils it), then a letter, which the
    // recorder refuses; once the refusal shows, the window has had every key.
    void pressKeysWhileRecording()
    {
        const int started = starts;
        const QString before = field->text();
        key(testing::kRightCtrl.keycode, true);
        key(testing::kLeftShift.keycode, true);
        key(testing::kLeftShift.keycode, false);
        key(testing::kRightCtrl.keycode, false);
        tap(testing::kA.keycode);
        ASSERT_TRUE(waitUntil([&] { return picker->problemLine()->isVisible(); }, kPatience))
            << "the recorder refused the letter";
        EXPECT_EQ(starts, started) << "the trigger started no dictation";
        EXPECT_EQ(field->text(), before) << "no key reached the field";
        EXPECT_TRUE(picker->recorder().isRecording());
    }

    // The letter reaches the field again.
    void typeIntoField()
    {
        const QString before = field->text();
        tap(testing::kA.keycode);
        ASSERT_TRUE(waitUntil([&] { return field->text() == before + u'a'; }, kPatience)) << "the field typed";
    }

    std::unique_ptr<OtherXProgram> user;
    std::unique_ptr<QWidget> window;
    QLineEdit *field = nullptr;
    ShortcutPicker *picker = nullptr;
    int watched = 0; // events the keys layer reported
    int starts = 0;
    int stops = 0;
};

TEST_F(ShortcutPickerX11Test, WhileRecordingKeysReachNoFieldAndStartNoDictation)
{
    const std::vector<std::pair<const char *, std::function<void()>>> endings = {
        {"Cancel", [&] { picker->recordingField()->cancelButton()->click(); }},
        {"Escape", [&] { tap(testing::kEscape.keycode); }},
        {"hiding the picker", [&] { picker->hide(); }},
    };
    dictate();
    typeIntoField();
    for (const auto &[name, end] : endings) {
        SCOPED_TRACE(name);
        picker->show();
        field->setFocus();
        startRecording();
        pressKeysWhileRecording();
        end();
        ASSERT_TRUE(waitUntil([&] { return !picker->recorder().isRecording(); }, kPatience));
        EXPECT_FALSE(state->hotkeys().isSuspended());
        EXPECT_EQ(stored(state->settings().trigger), "fn_hold");
        dictate();
        typeIntoField();
    }
}

// Ctrl+Alt+K recorded in the picker is saved to the settings and claimed by the hot keys: the
// combination then starts a dictation, and the letters it was made of type into the field no
// more than before.
TEST_F(ShortcutPickerX11Test, ARecordedTriggerIsSavedAndDictates)
{
    startRecording();
    key(testing::kLeftCtrl.keycode, true);
    key(testing::kLeftAlt.keycode, true);
    key(testing::kK.keycode, true);
    ASSERT_TRUE(waitUntil([&] { return !picker->recorder().isRecording(); }, kPatience)) << "recorded";
    key(testing::kK.keycode, false);
    key(testing::kLeftAlt.keycode, false);
    key(testing::kLeftCtrl.keycode, false);
    const Trigger ctrlAltK{Trigger::Keys{40, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
                           Trigger::Mode::toggle};
    EXPECT_EQ(stored(state->settings().trigger), stored(ctrlAltK));
    EXPECT_EQ(field->text(), QString());

    advance(0.3); // the state's save delay
    EXPECT_EQ(savedTrigger(), stored(ctrlAltK));
    ASSERT_EQ(stored(state->hotkeys().trigger()), stored(ctrlAltK));
    EXPECT_EQ(state->hotkeys().registrationProblem(), QString());

    const int started = starts;
    user->key(testing::kLeftCtrl.keycode, true);
    user->key(testing::kLeftAlt.keycode, true);
    user->key(testing::kK.keycode, true);
    EXPECT_TRUE(waitUntil([&] { return starts == started + 1; }, kPatience)) << "the combination dictates";
    user->key(testing::kK.keycode, false);
    user->key(testing::kLeftAlt.keycode, false);
    user->key(testing::kLeftCtrl.keycode, false);
}

} // namespace
} // namespace ravlo::settings
