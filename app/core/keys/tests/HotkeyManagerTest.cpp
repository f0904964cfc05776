/*
 * Plays key events and time steps into a HotkeyManager and compares, in order, the signals that
 * come out. The fixture joins a fake keyboard, a hand-moved clock and the manager, and its
 * connections append one word per signal to a shared list. A test arms a trigger, sends key
 * changes, moves the clock and calls take(), which empties the list, so an expectation covers what
 * happened since the previous one. Timed outcomes, such as the check after a quick release, arrive
 * while the clock is advanced. One test needs none of this and feeds a table of key events to the
 * static keystroke() mapping.
 */
#include "core/keys/HotkeyManager.h"

#include "base/tests/LogCapture.h"
#include "clock/fake/ManualClock.h"
#include "keys/fake/FakeKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using ravlo::FakeKeys;
using ravlo::HotkeyManager;
using ravlo::KeyEvent;
using ravlo::KeyModifiers;
using ravlo::ManualClock;
using ravlo::Modifier;
using ravlo::Trigger;
using ravlo::UserKeystroke;
namespace KeyFlags = ravlo::KeyFlags;

namespace {

constexpr quint16 kEscape = 53;
constexpr quint16 kLeftSuper = 55;
constexpr quint16 kRightSuper = 54;
constexpr quint16 kRightCtrl = 62;
constexpr quint16 kLeftShift = 56;
constexpr quint16 kRightShift = 60;

// Canonical flags while these keys are held.
constexpr quint64 kRightSuperFlags = KeyFlags::rightCommand | KeyFlags::command;
constexpr quint64 kLeftSuperFlags = KeyFlags::leftCommand | KeyFlags::command;
// Right Ctrl drives the fn triggers in these tests, so its held state carries three bits: the
// side, plain control and fn.
constexpr quint64 kFnFlags = KeyFlags::rightControl | KeyFlags::control | KeyFlags::fn;
constexpr quint64 kLeftShiftFlags = KeyFlags::leftShift | KeyFlags::shift;
constexpr quint64 kRightShiftFlags = KeyFlags::rightShift | KeyFlags::shift;

// Same code 2 and Ctrl+Alt modifiers as the claim made for Trigger::controlOptionD, but in hold
// mode, so the release of the combination matters as well as its press.
const Trigger kControlAltDHold{Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
                               Trigger::Mode::hold};

// Turns a keystroke into one comparable word. Characters and commands keep their text, because
// tests must tell "a" from "A" or "v" from "z"; for the other kinds the word alone is enough.
std::string describe(const UserKeystroke &stroke)
{
    switch (stroke.kind) {
    case UserKeystroke::Kind::character:
        return "character(" + stroke.text.toStdString() + ")";
    case UserKeystroke::Kind::command:
        return "command(" + stroke.text.toStdString() + ")";
    case UserKeystroke::Kind::backspace:
        return "backspace";
    case UserKeystroke::Kind::returnKey:
        return "returnKey";
    case UserKeystroke::Kind::caretMove:
        return "caretMove";
    }
    // Reached only if kind holds a value outside the five cases above.
    return "?";
}

// A manager on the scripted keyboard and the manual clock, armed, with every callback
// writing one word into `heard`.
class HotkeyManagerTest : public ::testing::Test {
protected:
    HotkeyManagerTest()
    {
        // Builds a slot that appends a fixed word. Keeping the bare pointer is enough because the
        // words passed in are string literals, which live as long as the program.
        const auto note = [this](const char *what) { return [this, what] { heard.push_back(what); }; };
        QObject::connect(&manager, &HotkeyManager::dictationStart, note("start"));
        QObject::connect(&manager, &HotkeyManager::dictationStop, note("stop"));
        QObject::connect(&manager, &HotkeyManager::dictationCancel, note("cancel"));
        QObject::connect(&manager, &HotkeyManager::releasedTooSoon, note("releasedTooSoon"));
        QObject::connect(&manager, &HotkeyManager::handsFree, note("handsFree"));
        // Recorded whatever wantsKeystrokes says, so "edited" also shows up in tests that ignore
        // the keystrokes themselves.
        QObject::connect(&manager, &HotkeyManager::userEditedElsewhere, note("edited"));
        // Keystrokes and clicks are heard only while a correction would watch them.
        QObject::connect(&manager, &HotkeyManager::userKeystroke, [this](const UserKeystroke &stroke) {
            // The flag is read when the signal arrives, so a test can switch it on midway without
            // reconnecting.
            if (wantsKeystrokes)
                heard.push_back(describe(stroke));
        });
        QObject::connect(&manager, &HotkeyManager::userClicked, [this] {
            if (wantsKeystrokes)
                heard.push_back("click");
        });
    }

    // Sets the trigger first, so that start() arms with it. When a test arms a second time,
    // changing the trigger may cancel a dictation that still runs; clearing the list last keeps
    // that "cancel" out of the next expectation.
    void arm(const Trigger &trigger)
    {
        manager.setTrigger(trigger);
        manager.start();
        ASSERT_TRUE(manager.isArmed());
        heard.clear();
    }

    // Everything heard since the last call.
    std::vector<std::string> take() { return std::exchange(heard, {}); }

    void rightSuper(bool down) { keys.sendFlags(kRightSuper, down ? kRightSuperFlags : 0); }
    // The event carries right Ctrl's code even when only otherFlags differ. Passing Shift flags
    // with down set therefore shows the manager the trigger still held, with one more modifier
    // beside it.
    void fn(bool down, quint64 otherFlags = 0) { keys.sendFlags(kRightCtrl, (down ? kFnFlags : 0) | otherFlags); }
    // Sends the key-down only, as the release plays no part in these tests. `ours` marks the event
    // as posted by this application, and `flags` are the modifiers held at that moment.
    void escape(bool ours = false, bool repeat = false, quint64 flags = 0)
    {
        keys.sendKey(kEscape, true, flags, QStringLiteral("\x1b"), ours, repeat);
    }

    // The keyboard and the clock stand before the manager because it is built from references to
    // both: they must exist first and be destroyed after it.
    FakeKeys keys;
    ManualClock clock;
    HotkeyManager manager{keys, clock};
    std::vector<std::string> heard;
    bool wantsKeystrokes = false;
};

using Heard = std::vector<std::string>;

} // namespace

// After 500 ms the release stops at once instead of waiting for a possible second press. The extra
// second shows that no delayed check was left behind.
TEST_F(HotkeyManagerTest, HoldStartsAndStops)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"start"});
    clock.advance(500ms);
    rightSuper(false);
    EXPECT_EQ(take(), Heard{"stop"});
    clock.advance(1s);
    EXPECT_EQ(take(), Heard{});
}

// The settle check runs 370 ms after the release: press at 0, release at 100, still silent at 469,
// "releasedTooSoon" at 470. The wait leaves room for a second press, so the release itself reports
// nothing.
TEST_F(HotkeyManagerTest, AQuickReleaseIsReleasedTooSoonAtTheSettleCheck)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    clock.advance(100ms);
    rightSuper(false);
    EXPECT_EQ(take(), Heard{"start"});
    clock.advance(369ms);
    EXPECT_EQ(take(), Heard{});
    clock.advance(1ms);
    EXPECT_EQ(take(), Heard{"releasedTooSoon"});
    clock.advance(2s);
    EXPECT_EQ(take(), Heard{});
    // The gesture is over: the next press starts again.
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"start"});
}

// The second press comes 200 ms after the release, inside the 370 ms wait, so it makes the running
// dictation hands-free instead of starting another. Its release then means nothing, and the next
// press stops.
TEST_F(HotkeyManagerTest, ASecondPressAfterAQuickReleaseGoesHandsFree)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    clock.advance(100ms);
    rightSuper(false);
    clock.advance(200ms);
    rightSuper(true);
    EXPECT_EQ(take(), (Heard{"start", "handsFree"}));
    clock.advance(300ms);
    rightSuper(false);
    clock.advance(2s); // no settle check fires
    EXPECT_EQ(take(), Heard{});
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"stop"});
    clock.advance(100ms);
    // Also let go after 100 ms, but this press ended a dictation rather than starting one, so no
    // settle check may follow.
    rightSuper(false);
    clock.advance(1s);
    EXPECT_EQ(take(), Heard{});
}

TEST_F(HotkeyManagerTest, OtherModifiersWhileFnIsHeldAreNotPresses)
{
    // Hold: neither stops nor restarts.
    arm(Trigger::fnHold);
    // Three events in a row show fn down. Only the first changes it from up to down, so only that
    // one is a press.
    fn(true);
    clock.advance(300ms);
    fn(true, kLeftShiftFlags); // Shift down while fn is held
    clock.advance(300ms);
    fn(true); // Shift up
    EXPECT_EQ(take(), Heard{"start"});
    clock.advance(300ms);
    fn(false);
    EXPECT_EQ(take(), Heard{"stop"});

    // Hold, hands-free: Shift while fn is held to stop does not start a new dictation.
    fn(true);
    clock.advance(50ms);
    fn(false);
    clock.advance(100ms);
    // Press at 0, release at 50, press again at 150 ms: the gap of 100 ms is short enough to go
    // hands-free, so the release at 250 ms does not stop the dictation.
    fn(true);
    clock.advance(100ms);
    fn(false);
    EXPECT_EQ(take(), (Heard{"start", "handsFree"}));
    clock.advance(2s);
    // This press stops the dictation. The next two events still show fn down; if either counted as
    // a press, a second "start" would follow the "stop".
    fn(true);
    fn(true, kLeftShiftFlags);
    fn(true);
    fn(false);
    clock.advance(2s);
    EXPECT_EQ(take(), Heard{"stop"});

    // Double-tap: Shift while fn is held is not the second tap.
    arm(Trigger::fnDoubleTap);
    fn(true);
    clock.advance(100ms);
    // If a Shift change counted as a tap, "start" would be heard before fn is even released. The
    // first tap must also survive it: the real second tap, 200 ms after the first, still completes
    // the pair.
    fn(true, kRightShiftFlags);
    fn(true);
    fn(false);
    EXPECT_EQ(take(), Heard{});
    clock.advance(100ms);
    fn(true);
    EXPECT_EQ(take(), Heard{"start"});
}

// Places the double-tap window between two tried gaps, counted from press to press: 400 ms is too
// long and 300 ms is accepted.
TEST_F(HotkeyManagerTest, DoubleTapAndToggleThroughTheKeys)
{
    arm(Trigger::fnDoubleTap);
    fn(true);
    clock.advance(50ms);
    fn(false);
    clock.advance(350ms);
    fn(true); // 0.4 s after the first press: a new pair
    clock.advance(50ms);
    fn(false);
    EXPECT_EQ(take(), Heard{});
    clock.advance(250ms);
    // The press that came too late for the first pair was not thrown away. It became the first tap
    // of a new pair, which this press completes 300 ms later.
    fn(true);
    EXPECT_EQ(take(), Heard{"start"});
    fn(false);
    clock.advance(3s);
    // Once a dictation runs, a single press stops it; no second tap is needed.
    fn(true);
    EXPECT_EQ(take(), Heard{"stop"});
}

TEST_F(HotkeyManagerTest, TheRightSuperTriggerIgnoresTheLeftSuperKey)
{
    arm(Trigger::rightCommandHold);
    // Left Super sets the side-neutral command bit too, so a check of that bit would wrongly start
    // here. The right-hand bit has to decide.
    keys.sendFlags(kLeftSuper, kLeftSuperFlags);
    clock.advance(500ms);
    keys.sendFlags(kLeftSuper, 0);
    EXPECT_EQ(take(), Heard{});

    rightSuper(true);
    clock.advance(200ms);
    // Left Super goes down and up while the right one stays held. The right-hand bit is set in
    // both events, so the dictation runs on until the right key itself is let go.
    keys.sendFlags(kLeftSuper, kRightSuperFlags | kLeftSuperFlags);
    keys.sendFlags(kLeftSuper, kRightSuperFlags);
    EXPECT_EQ(take(), Heard{"start"});
    clock.advance(200ms);
    rightSuper(false);
    EXPECT_EQ(take(), Heard{"stop"});
}

TEST_F(HotkeyManagerTest, ModifierPressesThisApplicationMadeAreNotTheTrigger)
{
    // Typing a capital letter presses Shift: with a Shift trigger that must start nothing.
    arm(Trigger{Modifier::leftShift, Trigger::Mode::hold});
    keys.sendFlags(kLeftShift, kLeftShiftFlags, /*ours=*/true);
    clock.advance(500ms);
    keys.sendFlags(kLeftShift, 0, /*ours=*/true);
    clock.advance(1s);
    EXPECT_EQ(take(), Heard{});
    // The same event without the mark starts a dictation, which shows that the mark alone kept the
    // earlier one from doing so.
    keys.sendFlags(kLeftShift, kLeftShiftFlags);
    EXPECT_EQ(take(), Heard{"start"});
}

TEST_F(HotkeyManagerTest, AutoRepeatNeverRestartsAGesture)
{
    // Built by hand because the fn() helper has no way to set isRepeat.
    const auto repeatFn = [this] {
        KeyEvent repeat;
        repeat.kind = KeyEvent::Kind::flagsChanged;
        repeat.keyCode = kRightCtrl;
        repeat.flags = kFnFlags;
        repeat.isRepeat = true;
        keys.send(repeat);
    };
    // Double-tap: a held key repeating is not a second tap.
    arm(Trigger::fnDoubleTap);
    fn(true);
    // Two repeats put the real second tap at 100 + 100 + 100 = 300 ms after the first, which still
    // makes a pair. A third repeat would push it to 400 ms, where a new pair begins instead.
    for (int i = 0; i < 2; ++i) {
        clock.advance(100ms);
        repeatFn();
    }
    fn(false);
    EXPECT_EQ(take(), Heard{});
    clock.advance(100ms);
    fn(true);
    EXPECT_EQ(take(), Heard{"start"});

    // Hold: repeats neither stop nor restart.
    arm(Trigger::fnHold);
    fn(true);
    // Five repeats keep the key down for 500 ms, so the release below is a plain stop and not a
    // quick release.
    for (int i = 0; i < 5; ++i) {
        clock.advance(100ms);
        repeatFn();
    }
    EXPECT_EQ(take(), Heard{"start"});
    fn(false);
    EXPECT_EQ(take(), Heard{"stop"});
}

TEST_F(HotkeyManagerTest, EscapeCancelsARunningDictationOnce)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    // The Escape is reported twice over: first as the user's edit, then as the cancel. The
    // expectation fixes that order.
    escape(false, false, kRightSuperFlags); // with the trigger still held
    EXPECT_EQ(take(), (Heard{"start", "edited", "cancel"}));
    escape();
    // With no dictation left to cancel, a fresh and a repeated Escape each still count as an edit.
    escape(false, /*repeat=*/true);
    EXPECT_EQ(take(), (Heard{"edited", "edited"}));
    // The gesture started over: letting go stops nothing.
    clock.advance(500ms);
    rightSuper(false);
    clock.advance(1s);
    EXPECT_EQ(take(), Heard{});
}

// Covers the two states in which no key is held but a dictation still runs: waiting for the settle
// check after a quick release, and hands-free.
TEST_F(HotkeyManagerTest, EscapeCancelsAHandsFreeOrTappedDictation)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    clock.advance(100ms);
    rightSuper(false);
    escape();
    clock.advance(1s); // the settle check finds nothing pending
    EXPECT_EQ(take(), (Heard{"start", "edited", "cancel"}));

    arm(Trigger::controlOptionD);
    keys.sendCombination(2, 3, true);
    clock.advance(100ms);
    // A second press after only 100 ms turns the toggle trigger hands-free as well. After a longer
    // pause the same press would stop, as the test of the combination through the hot key shows.
    keys.sendCombination(2, 3, true);
    escape();
    EXPECT_EQ(take(), (Heard{"start", "handsFree", "edited", "cancel"}));
}

TEST_F(HotkeyManagerTest, AMarkedEscapeCancelsButIsNotTheUsers)
{
    // Switched on so that an Escape wrongly taken for the user's would show up as "caretMove"
    // besides "edited".
    wantsKeystrokes = true;
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    escape(/*ours=*/true);
    EXPECT_EQ(take(), (Heard{"start", "cancel"}));
}

TEST_F(HotkeyManagerTest, ARepeatedEscapeDoesNotCancel)
{
    arm(Trigger::controlOptionD);
    keys.sendCombination(2, 3, true);
    // A held Escape that keeps repeating is still the user's edit, but only a fresh press ends the
    // dictation.
    escape(false, /*repeat=*/true);
    EXPECT_EQ(take(), (Heard{"start", "edited"}));
    escape();
    EXPECT_EQ(take(), (Heard{"edited", "cancel"}));
}

TEST_F(HotkeyManagerTest, KeystrokesAndClicksOfTheUser)
{
    arm(Trigger::rightCommandHold);
    escape(); // idle: nothing to cancel
    keys.sendKey(0, true, 0, "a");
    keys.sendClick();
    // Escape, the letter and the click are one edit each, although wantsKeystrokes is off and no
    // dictation runs.
    EXPECT_EQ(take(), (Heard{"edited", "edited", "edited"}));

    wantsKeystrokes = true;
    escape();
    keys.sendKey(0, true, 0, "a");
    keys.sendKey(0, true, 0, "a", false, /*repeat=*/true); // auto-repeat types again
    keys.sendKey(0, false, 0, "a");                        // releases are no keystrokes
    keys.sendKey(8, true, KeyFlags::command, "c");         // copying changes nothing
    keys.sendKey(0, true, 0, "a", /*ours=*/true);          // our own typing
    keys.sendClick();
    // Escape, "a" and its repeat give a pair of words each. The release gives nothing, Super+C
    // only "edited", our own "a" nothing, and the click "edited" and "click": 2 + 2 + 2 + 1 + 2 =
    // 9 entries.
    EXPECT_EQ(take(), (Heard{"edited", "caretMove", "edited", "character(a)", "edited", "character(a)", "edited",
                             "edited", "click"}));

    // With nobody listening to keystrokes, keys still count as edits.
    QObject::disconnect(&manager, &HotkeyManager::userKeystroke, nullptr, nullptr);
    keys.sendKey(0, true, 0, "a");
    EXPECT_EQ(take(), Heard{"edited"});
}

TEST_F(HotkeyManagerTest, KeyCombinationThroughTheHotKey)
{
    arm(Trigger::controlOptionD);
    // Asserted rather than expected, because the next lines index the first grab.
    ASSERT_EQ(keys.grabs().size(), 1);
    EXPECT_EQ(keys.grabs()[0].code, 2);
    EXPECT_EQ(keys.grabs()[0].modifiers, 3);
    EXPECT_EQ(manager.registrationProblem(), QString());

    // Flags of the combination's modifiers are not the trigger.
    keys.sendFlags(59, KeyFlags::leftControl | KeyFlags::control);
    EXPECT_EQ(take(), Heard{});

    // This trigger toggles, so the release adds nothing. Two seconds later the next press is a
    // stop, being too late to go hands-free.
    keys.sendCombination(2, 3, true);
    keys.sendCombination(2, 3, false);
    EXPECT_EQ(take(), Heard{"start"});
    clock.advance(2s);
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(take(), Heard{"stop"});

    // Hold mode through the hot key, with a quick release.
    arm(kControlAltDHold);
    keys.sendCombination(2, 3, true);
    clock.advance(50ms);
    keys.sendCombination(2, 3, false);
    // The same 370 ms wait as for a single key: release at 50 ms, check at 420 ms.
    clock.advance(370ms);
    EXPECT_EQ(take(), (Heard{"start", "releasedTooSoon"}));
}

TEST_F(HotkeyManagerTest, ARefusedCombinationIsAProblemAndTheRestStillWorks)
{
    // The refusal must be scripted before arm(), since the claim is made when the manager starts.
    keys.refuseCombination(2, 3, "BadAccess: taken by another program");
    int problemSignals = 0;
    QObject::connect(&manager, &HotkeyManager::registrationProblemChanged, [&] { ++problemSignals; });
    // Opened before arming so that the message logged during the failed claim is captured.
    ravlo::testing::LogCapture log;
    arm(Trigger::controlOptionD);
    EXPECT_EQ(manager.registrationProblem().toStdString(),
              "Ctrl+Alt+D is already used by another app or by Linux. Choose another shortcut.");
    EXPECT_EQ(problemSignals, 1);
    EXPECT_EQ(log.texts(QtCriticalMsg, "app"),
              std::vector<std::string>{"could not claim Ctrl+Alt+D: BadAccess: taken by another program"});
    // A refused claim does not undo the key watch, so keystrokes and clicks are still reported
    // below.
    EXPECT_TRUE(manager.isArmed());
    EXPECT_TRUE(keys.grabs().isEmpty());

    wantsKeystrokes = true;
    keys.sendKey(0, true, 0, "a");
    keys.sendClick();
    EXPECT_EQ(take(), (Heard{"edited", "character(a)", "edited", "click"}));

    // A claim that succeeds clears the problem.
    manager.setTrigger(Trigger::rightCommandHold);
    // Because the manager is already armed, setTrigger() takes effect without another start(), and
    // clearing the problem sends the second change signal.
    EXPECT_EQ(manager.registrationProblem(), QString());
    EXPECT_EQ(problemSignals, 2);
}

TEST_F(HotkeyManagerTest, ChangingTheTriggerDuringADictationCancelsIt)
{
    int triggerSignals = 0;
    QObject::connect(&manager, &HotkeyManager::triggerChanged, [&] { ++triggerSignals; });
    arm(Trigger::rightCommandHold);
    ASSERT_EQ(triggerSignals, 1);
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"start"});

    // Setting the trigger it already has must not disturb the dictation that is running.
    manager.setTrigger(Trigger::rightCommandHold); // the same: nothing
    EXPECT_EQ(triggerSignals, 1);
    EXPECT_EQ(take(), Heard{});

    manager.setTrigger(Trigger::controlOptionD);
    EXPECT_EQ(triggerSignals, 2);
    EXPECT_EQ(take(), Heard{"cancel"});
    EXPECT_EQ(manager.trigger(), Trigger::controlOptionD);
    // Re-armed with the new claim; the old key is no longer heard.
    EXPECT_TRUE(manager.isArmed());
    ASSERT_EQ(keys.grabs().size(), 1);
    // Right Super was held when the trigger changed. Neither letting it go nor pressing it again
    // may reach the new gesture.
    rightSuper(false);
    rightSuper(true);
    EXPECT_EQ(take(), Heard{});
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(take(), Heard{"start"});

    // Back to a single key: the combination is given back; no dictation of that key ran...
    manager.disengage();
    manager.setTrigger(Trigger::fnHold);
    EXPECT_TRUE(keys.grabs().isEmpty());
    EXPECT_EQ(take(), Heard{});
}

// Without a start() before it, setTrigger() only stores the choice: no watch is opened and no
// combination is claimed.
TEST_F(HotkeyManagerTest, ChangingTheTriggerWhileDisarmedDoesNotArm)
{
    manager.setTrigger(Trigger::controlOptionD);
    EXPECT_FALSE(manager.isArmed());
    EXPECT_FALSE(keys.isWatching());
    EXPECT_TRUE(keys.grabs().isEmpty());
}

TEST_F(HotkeyManagerTest, SuspendedIgnoresTheTriggerButNotEscape)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"start"});
    manager.setSuspended(true);
    clock.advance(500ms);
    // After more than 500 ms this release would normally stop the dictation. While suspended it is
    // ignored, and only Escape can still cancel.
    rightSuper(false);
    rightSuper(true);
    EXPECT_EQ(take(), Heard{});
    escape();
    EXPECT_EQ(take(), (Heard{"edited", "cancel"}));

    // Arming again does not lift the suspension, so the new trigger stays unheard until
    // setSuspended(false).
    arm(Trigger::controlOptionD);
    keys.sendCombination(2, 3, true);
    keys.sendCombination(2, 3, false);
    EXPECT_EQ(take(), Heard{});

    // Resumed: the key is heard again, from its next change.
    manager.setSuspended(false);
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(take(), Heard{"start"});

    arm(Trigger::rightCommandHold);
    manager.setSuspended(true);
    rightSuper(true); // pressed while suspended...
    manager.setSuspended(false);
    // A press that went unheard has no gesture behind it, so its release reports neither a stop
    // nor a quick release. The manager must not take the key as newly pressed on resuming either.
    rightSuper(false); // ...and let go after: nothing
    rightSuper(true);
    EXPECT_EQ(take(), Heard{"start"});
}

TEST_F(HotkeyManagerTest, StopDisarmsAndStartsTheGestureOver)
{
    arm(Trigger::controlOptionD);
    keys.sendCombination(2, 3, true);
    EXPECT_EQ(take(), Heard{"start"});
    manager.stop();
    EXPECT_FALSE(manager.isArmed());
    EXPECT_FALSE(keys.isWatching());
    EXPECT_TRUE(keys.grabs().isEmpty());
    manager.start();
    keys.sendCombination(2, 3, true); // a new press starts, it does not stop
    // A single "start" also proves that stop() dropped the running gesture without sending
    // "cancel" or "stop".
    EXPECT_EQ(take(), Heard{"start"});
}

TEST_F(HotkeyManagerTest, ResetGestureAndDisengage)
{
    arm(Trigger::rightCommandHold);
    rightSuper(true);
    clock.advance(100ms);
    rightSuper(false);
    // Called inside the 370 ms wait, so the pending settle check must be dropped with the gesture;
    // otherwise "releasedTooSoon" would follow within the next second.
    manager.disengage(); // the dictation ended by another road
    clock.advance(1s);
    EXPECT_EQ(take(), Heard{"start"});

    rightSuper(true);
    // The key is still down here. After the reset its release belongs to no gesture and must not
    // send "stop".
    manager.resetGesture();
    clock.advance(1s);
    rightSuper(false);
    EXPECT_EQ(take(), Heard{"start"});
}

TEST_F(HotkeyManagerTest, WithoutTrustNothingIsWatched)
{
    int trustSignals = 0;
    QObject::connect(&manager, &HotkeyManager::isTrustedChanged, [&] { ++trustSignals; });
    bool trusted = false;
    // The check reads the local variable by reference, so flipping it later changes the answer the
    // next start() gets.
    manager.setTrustCheck([&] { return trusted; });
    manager.setTrigger(Trigger::controlOptionD);
    manager.start();
    EXPECT_FALSE(manager.isTrusted());
    EXPECT_FALSE(manager.isArmed());
    EXPECT_FALSE(keys.isWatching());
    EXPECT_TRUE(keys.grabs().isEmpty());
    // A start that is refused for lack of trust does not notify, as the manager was not trusted
    // before either.
    EXPECT_EQ(trustSignals, 0);

    trusted = true;
    manager.start();
    EXPECT_TRUE(manager.isTrusted());
    EXPECT_TRUE(manager.isArmed());
    EXPECT_EQ(keys.grabs().size(), 1);
    EXPECT_EQ(trustSignals, 1);
    manager.start(); // re-arming with trust again does not notify
    EXPECT_EQ(trustSignals, 1);
    // Starting again must leave one claim, not add a second for the same combination.
    EXPECT_EQ(keys.grabs().size(), 1);
}

TEST_F(HotkeyManagerTest, AKeyboardThatCannotBeWatchedLeavesItDisarmed)
{
    keys.failWatching(QStringLiteral("no X display"));
    ravlo::testing::LogCapture log;
    manager.setTrigger(Trigger::controlOptionD);
    manager.start();
    EXPECT_FALSE(manager.isTrusted());
    EXPECT_FALSE(manager.isArmed());
    // When the watch cannot be opened the combination is not left claimed, since a disarmed
    // manager could not act on it.
    EXPECT_TRUE(keys.grabs().isEmpty());
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{"could not watch the keyboard: no X display"});

    // Removing the scripted failure and calling start() again is enough to recover; the same
    // manager is reused.
    keys.failWatching(std::nullopt);
    manager.start();
    EXPECT_TRUE(manager.isTrusted());
    EXPECT_TRUE(manager.isArmed());
}

TEST(HotkeyManager, KeystrokeOfAKeyDown)
{
    struct Case {
        const char *name;
        quint16 code;
        quint64 flags;
        const char *text;
        // Empty means that the key is no keystroke worth reporting, as for copying, which changes
        // no text.
        std::optional<UserKeystroke> expected;
    };
    const quint64 super = KeyFlags::command | KeyFlags::leftCommand;
    const quint64 alt = KeyFlags::option | KeyFlags::leftOption;
    const quint64 ctrl = KeyFlags::control | KeyFlags::leftControl;
    const quint64 shift = KeyFlags::shift | KeyFlags::leftShift;
    // The pairs fix which rule wins. Return stays returnKey even with Super, while Delete becomes
    // a command with Alt or Super but not with Ctrl. Command text is lowercased, so "Z" gives "z".
    // Ctrl with a letter is a caretMove even if the text is printable, and one control character
    // anywhere in the text, as in "a\x1f", has the same effect.
    const std::vector<Case> cases{
        {"Return", 36, 0, "\r", UserKeystroke::returnKey()},
        {"keypad Enter", 76, 0, "\r", UserKeystroke::returnKey()},
        {"Super+Return", 36, super, "\r", UserKeystroke::returnKey()},
        {"Tab", 48, 0, "\t", UserKeystroke::caretMove()},
        {"Delete", 51, 0, "\b", UserKeystroke::backspace()},
        {"Alt+Delete", 51, alt, "\b", UserKeystroke::command("delete")},
        {"Super+Delete", 51, super, "\b", UserKeystroke::command("delete")},
        {"Ctrl+Delete", 51, ctrl, "\b", UserKeystroke::backspace()},
        {"Escape", 53, 0, "\x1b", UserKeystroke::caretMove()},
        {"Home", 115, 0, "", UserKeystroke::caretMove()},
        {"Page Up", 116, 0, "", UserKeystroke::caretMove()},
        {"Forward Delete", 117, 0, "\x7f", UserKeystroke::caretMove()},
        {"End", 119, 0, "", UserKeystroke::caretMove()},
        {"Page Down", 121, 0, "", UserKeystroke::caretMove()},
        {"left arrow", 123, 0, "", UserKeystroke::caretMove()},
        {"right arrow", 124, shift, "", UserKeystroke::caretMove()},
        {"down arrow", 125, 0, "", UserKeystroke::caretMove()},
        {"up arrow", 126, 0, "", UserKeystroke::caretMove()},
        {"Super+C", 8, super, "c", std::nullopt},
        {"Shift+Super+C", 8, super | shift, "C", std::nullopt},
        {"Super+V", 9, super, "v", UserKeystroke::command("v")},
        {"Shift+Super+Z", 6, super | shift, "Z", UserKeystroke::command("z")},
        {"Super with no text", 105, super, "", UserKeystroke::command("")},
        {"a", 0, 0, "a", UserKeystroke::character("a")},
        {"Shift+A", 0, shift, "A", UserKeystroke::character("A")},
        {"Alt+E", 14, alt, "é", UserKeystroke::character("é")},
        {"Space", 49, 0, " ", UserKeystroke::character(" ")},
        {"a surrogate pair", 10, 0, "😀", UserKeystroke::character("😀")},
        {"Ctrl+A", 0, ctrl, "\x01", UserKeystroke::caretMove()},
        {"Ctrl+V", 9, ctrl, "v", UserKeystroke::caretMove()},
        {"no text", 105, 0, "", UserKeystroke::caretMove()},
        {"a control character", 10, 0, "a\x1f", UserKeystroke::caretMove()},
        {"DEL as text", 10, 0, "\x7f", UserKeystroke::caretMove()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KeyEvent event;
        event.kind = KeyEvent::Kind::keyDown;
        event.keyCode = c.code;
        event.flags = c.flags;
        // Decoded as UTF-8 because the table holds "é" and an emoji; the emoji takes two UTF-16
        // units in a QString and must still count as one character keystroke.
        event.text = QString::fromUtf8(c.text);
        const auto stroke = HotkeyManager::keystroke(event);
        EXPECT_EQ(stroke ? describe(*stroke) : "none", c.expected ? describe(*c.expected) : "none");
    }
}

// The key watch sees the key of a combination trigger as well as the claim does. Its press with
// exactly the trigger's modifiers is the trigger: it neither counts as the user's edit (which
// would empty the record of what was typed) nor reaches a correction watch. The same key with
// other modifiers, or another key with them, is the user's.
TEST_F(HotkeyManagerTest, TheCombinationTriggersOwnKeyIsNotTheUsersEdit)
{
    constexpr quint64 kControlAlt = KeyFlags::leftControl | KeyFlags::control | KeyFlags::leftOption | KeyFlags::option;
    struct Case {
        const char *name;
        quint16 code;
        quint64 flags;
        Heard heard;
    };
    const Case cases[] = {
        {"the trigger's key and modifiers", 2, kControlAlt, {}},
        {"with Shift as well", 2, kControlAlt | kLeftShiftFlags, {"edited", "caretMove"}},
        {"with Ctrl alone", 2, KeyFlags::leftControl | KeyFlags::control, {"edited", "caretMove"}},
        {"another key with the modifiers", 3, kControlAlt, {"edited", "caretMove"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        arm(kControlAltDHold);
        wantsKeystrokes = true;
        // The text is "d" in each case, so the differing results come from the code and the
        // modifiers.
        keys.sendKey(c.code, true, c.flags, QStringLiteral("d"));
        EXPECT_EQ(take(), c.heard);
    }

    // A dictation through the combination: its key's press and release, seen by both.
    arm(kControlAltDHold);
    // wantsKeystrokes is still on, so if the watched key-down leaked through as an edit or a
    // keystroke, it would appear next to "start" and "stop".
    keys.sendKey(2, true, kControlAlt, QStringLiteral("d"));
    keys.sendCombination(2, 3, true);
    clock.advance(1s);
    keys.sendCombination(2, 3, false);
    keys.sendKey(2, false, kControlAlt);
    EXPECT_EQ(take(), (Heard{"start", "stop"}));
}
