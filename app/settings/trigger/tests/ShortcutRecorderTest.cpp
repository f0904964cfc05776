// The recorder on Qt key events as the X server's arrive (X keycodes as native scan codes): the
// outcome of every event, the input recorded and the refusal shown; and its monitor on the
// application, which swallows what the recorder takes and hands on what it ignores.

#include "PickerFixture.h"

#include <settings/trigger/ShortcutRecorder.h>

#include "clock/fake/ManualClock.h"
#include "keys/fake/FakeKeys.h"

#include <QApplication>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo::settings {
namespace {

using namespace testing;
using Outcome = ShortcutRecorder::Outcome;
using Input = Trigger::Input;

// Turns an outcome into text so that a failed comparison prints a word and not a number. The
// switch has no default, so a compiler can warn when an enumerator is added; the final return
// serves values outside the enumeration.
const char *name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::ignored:
        return "ignored";
    case Outcome::waiting:
        return "waiting";
    case Outcome::recorded:
        return "recorded";
    case Outcome::cancelled:
        return "cancelled";
    case Outcome::refused:
        return "refused";
    }
    return "?";
}

// An input as the settings would store it in a hold trigger: "fn_hold", or the object.
std::string stored(const Input &input)
{
    // Both sides of a comparison get the first mode their input offers, so equal inputs give equal
    // text. The call is qualified because this overload hides the fixture's function of the same
    // name, which takes a Trigger.
    return testing::stored(Trigger{input, Trigger::modes(input).front()});
}

// Short names for the step tables. An event carries the modifiers held before it, so the press of
// a lone Ctrl has kNone and its release still has kCtrl.
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kCtrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers kAlt = Qt::AltModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kSuper = Qt::MetaModifier;

// One key event and the outcome handle() must return for it. The steps of a case build on each
// other, as the recorder remembers a held modifier and whether it was spoiled.
struct Step {
    QEvent::Type type;
    XKey key;
    Qt::KeyboardModifiers modifiers;
    Outcome outcome;
};

Step press(XKey key, Qt::KeyboardModifiers modifiers, Outcome outcome)
{
    return {QEvent::KeyPress, key, modifiers, outcome};
}
Step release(XKey key, Qt::KeyboardModifiers modifiers, Outcome outcome)
{
    return {QEvent::KeyRelease, key, modifiers, outcome};
}

const Input kRightSuperAlone = Modifier::rightCommand;
// Right Ctrl is recorded as fn, not as a control key of its own, which is why the expected value
// differs in name from the key pressed.
const Input kFn = Modifier::fn;
const QString kAddAModifier =
    QStringLiteral("Add Super, Alt or Ctrl, or choose a function key, so it doesn't type a character.");
const QString kSuperQ = QStringLiteral("Super+Q is used by every app. Choose another.");

// An empty `recorded` means that the callback must not run at all. `recordingAfter` is compared
// with the manager's suspension too, since the manager is to be suspended exactly as long as the
// recording lasts.
struct Case {
    const char *name;
    std::vector<Step> steps;
    std::optional<Input> recorded; // what the callback received, if anything
    QString problem;
    bool recordingAfter;
};

class ShortcutRecorderTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        QObject::connect(&hotkeys, &HotkeyManager::dictationStart, [this] { ++starts; });
        hotkeys.start();
        // Without armed hot keys the tests that expect no dictation would pass for the wrong
        // reason. A fatal failure here also keeps the test body from running.
        ASSERT_TRUE(hotkeys.isArmed());
    }

    void startRecording()
    {
        // Inputs are appended and not overwritten, so a callback that ran twice for one recording
        // would show in the size.
        recorder.start(hotkeys, [this](const Input &input) { received.push_back(input); });
    }

    // The order of these members matters: the keys and the clock are declared before the manager
    // and the recorder that refer to them, and so are destroyed after them, as the recorder's
    // constructor requires of the keys.
    FakeKeys keys;
    ManualClock hotkeyClock;
    HotkeyManager hotkeys{keys, hotkeyClock};
    ShortcutRecorder recorder{keys};
    std::vector<Input> received;
    int starts = 0;
};

TEST_F(ShortcutRecorderTest, KeyEventsBecomeOutcomesAndTriggers)
{
    // The steps use X keycodes and the results canonical ones: D goes in as 40 and is recorded as
    // 2, K as 45 and 40, F5 as 71 and 96, Escape as 9 and 53. While recording, the release of an
    // ordinary key is ignored, whereas that of a modifier key is taken and gives `waiting`, even
    // when the modifier was spoiled.
    const std::vector<Case> cases = {
        {"right Super pressed and let go alone records right Super",
         {press(kRightSuper, kNone, Outcome::waiting), release(kRightSuper, kSuper, Outcome::recorded)},
         kRightSuperAlone,
         {},
         false},
        {"right Ctrl alone is the fn key",
         {press(kRightCtrl, kNone, Outcome::waiting), release(kRightCtrl, kCtrl, Outcome::recorded)},
         kFn,
         {},
         false},
        {"Alt then Shift, both let go, records nothing",
         {press(kLeftAlt, kNone, Outcome::waiting), press(kLeftShift, kAlt, Outcome::waiting),
          release(kLeftShift, kAlt | kShift, Outcome::waiting), release(kLeftAlt, kAlt, Outcome::waiting)},
         std::nullopt,
         {},
         true},
        {"Alt then Shift, Alt let go first, records nothing",
         {press(kLeftAlt, kNone, Outcome::waiting), press(kLeftShift, kAlt, Outcome::waiting),
          release(kLeftAlt, kAlt | kShift, Outcome::waiting), release(kLeftShift, kShift, Outcome::waiting)},
         std::nullopt,
         {},
         true},
        {"Ctrl+Alt+D records the combination; its releases come after the recording",
         {press(kLeftCtrl, kNone, Outcome::waiting), press(kLeftAlt, kCtrl, Outcome::waiting),
          press(kD, kCtrl | kAlt, Outcome::recorded), release(kD, kCtrl | kAlt, Outcome::ignored),
          release(kLeftAlt, kCtrl | kAlt, Outcome::ignored)},
         Trigger::Keys{2, KeyModifiers{KeyModifiers::control, KeyModifiers::option}},
         {},
         false},
        {"Super+Q is refused, and letting go of Super afterwards records nothing",
         {press(kLeftSuper, kNone, Outcome::waiting), press(kQ, kSuper, Outcome::refused),
          release(kQ, kSuper, Outcome::ignored), release(kLeftSuper, kSuper, Outcome::waiting)},
         std::nullopt,
         kSuperQ,
         true},
        {"Super+Q is refused, then Super+K with Super still held is recorded and clears the refusal",
         {press(kLeftSuper, kNone, Outcome::waiting), press(kQ, kSuper, Outcome::refused),
          release(kQ, kSuper, Outcome::ignored), press(kK, kSuper, Outcome::recorded)},
         Trigger::Keys{40, KeyModifiers{KeyModifiers::command}},
         {},
         false},
        {"a plain letter is refused", {press(kA, kNone, Outcome::refused)}, std::nullopt, kAddAModifier, true},
        {"Shift with a letter is refused",
         {press(kLeftShift, kNone, Outcome::waiting), press(kA, kShift, Outcome::refused)},
         std::nullopt,
         kAddAModifier,
         true},
        {"a function key alone is recorded",
         {press(kF5, kNone, Outcome::recorded)},
         Trigger::Keys{96, KeyModifiers{}},
         {},
         false},
        {"Escape alone cancels", {press(kEscape, kNone, Outcome::cancelled)}, std::nullopt, {}, false},
        {"Shift+Escape is refused",
         {press(kLeftShift, kNone, Outcome::waiting), press(kEscape, kShift, Outcome::refused)},
         std::nullopt,
         kAddAModifier,
         true},
        {"Ctrl+Escape is recorded",
         {press(kLeftCtrl, kNone, Outcome::waiting), press(kEscape, kCtrl, Outcome::recorded)},
         Trigger::Keys{53, KeyModifiers{KeyModifiers::control}},
         {},
         false},
        {"Caps Lock is a modifier key that is no trigger",
         {press(kCapsLock, kNone, Outcome::waiting), release(kCapsLock, kNone, Outcome::waiting)},
         std::nullopt,
         {},
         true},
        {"a key without a stored code counts for nothing, with Ctrl too",
         {press(kNumLock, kNone, Outcome::waiting), press(kLeftCtrl, kNone, Outcome::waiting),
          press(kNumLock, kCtrl, Outcome::waiting)},
         std::nullopt,
         {},
         true},
        {"a key without a stored code spoils a held modifier",
         {press(kRightSuper, kNone, Outcome::waiting), press(kNumLock, kSuper, Outcome::waiting),
          release(kNumLock, kSuper, Outcome::waiting), release(kRightSuper, kSuper, Outcome::waiting)},
         std::nullopt,
         {},
         true},
        {"a key refused while a modifier is held spoils that modifier",
         {press(kLeftShift, kNone, Outcome::waiting), press(kA, kShift, Outcome::refused),
          release(kA, kShift, Outcome::ignored), release(kLeftShift, kShift, Outcome::waiting)},
         std::nullopt,
         kAddAModifier,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one recorder and one list, so what an earlier case received must go. The
        // recorder's own leftovers, such as a refusal or a held modifier, are cleared by start().
        received.clear();
        startRecording();
        ASSERT_TRUE(hotkeys.isSuspended());
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step &step = c.steps[i];
            // The event goes straight to handle() and not through the application, because the
            // monitor would hide the outcome.
            const QKeyEvent event = keyEvent(step.type, step.key, step.modifiers);
            EXPECT_STREQ(name(recorder.handle(event)), name(step.outcome)) << "step " << i;
        }
        // Fatal on a mismatch, because front() below must not be called on an empty list.
        ASSERT_EQ(received.size(), c.recorded ? 1u : 0u);
        if (c.recorded) {
            EXPECT_EQ(stored(received.front()), stored(*c.recorded));
        }
        EXPECT_EQ(recorder.problem().toStdString(), c.problem.toStdString());
        EXPECT_EQ(recorder.isRecording(), c.recordingAfter);
        EXPECT_EQ(hotkeys.isSuspended(), c.recordingAfter);
        // Ends the cases that are still recording, such as a refused letter, and does nothing for
        // those already over. Either way the manager must be running before the next case suspends
        // it.
        recorder.stop();
        EXPECT_FALSE(hotkeys.isSuspended());
    }
}

// A recorded right Ctrl is the fn preset, not a second trigger of the same title.
TEST_F(ShortcutRecorderTest, RightCtrlRecordsTheFnPresets)
{
    startRecording();
    recorder.handle(keyEvent(QEvent::KeyPress, kRightCtrl));
    recorder.handle(keyEvent(QEvent::KeyRelease, kRightCtrl, kCtrl));
    ASSERT_EQ(received.size(), 1u);
    const Trigger recorded{received.front(), Trigger::Mode::hold};
    EXPECT_EQ(recorded, Trigger::fnHold);
    EXPECT_TRUE(recorded.isPreset());
    // The extra parentheses keep the comma inside the braces from being taken as a separator of
    // the macro's arguments.
    EXPECT_EQ((Trigger{received.front(), Trigger::Mode::doubleTap}), Trigger::fnDoubleTap);
}

TEST_F(ShortcutRecorderTest, HandleTakesTheStoredCodesAndFlagsDirectly)
{
    constexpr auto down = KeyEvent::Kind::keyDown;
    constexpr auto flags = KeyEvent::Kind::flagsChanged;
    EXPECT_EQ(recorder.handle(down, 2, 0, KeyModifiers{KeyModifiers::control}), Outcome::ignored) << "not recording";

    startRecording();
    // Other kinds of event are ignored even while recording, and they leave the recording running:
    // the fn key below is still recorded.
    EXPECT_EQ(recorder.handle(KeyEvent::Kind::keyUp, 2, 0, {}), Outcome::ignored);
    EXPECT_EQ(recorder.handle(KeyEvent::Kind::leftMouseDown, 0, 0, {}), Outcome::ignored);
    // fn by its own code and bit, as the other keyboard reports it.
    EXPECT_EQ(recorder.handle(flags, 63, KeyFlags::fn, {}), Outcome::waiting);
    // The key's own bit is gone from the flags, so this is the release. Nothing came between it
    // and the press, so fn alone is recorded.
    EXPECT_EQ(recorder.handle(flags, 63, 0, {}), Outcome::recorded);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(stored(received.back()), stored(kFn));

    // Right Option's press, then a release of left Option, which is not the pending key.
    startRecording();
    EXPECT_EQ(recorder.handle(flags, 61, KeyFlags::rightOption, {}), Outcome::waiting);
    // The flags lack left Option's own bit, so this counts as a release and not as a second
    // modifier going down. It neither records nor spoils right Option, which the next event can
    // still record.
    EXPECT_EQ(recorder.handle(flags, 58, KeyFlags::rightOption, {}), Outcome::waiting);
    EXPECT_EQ(recorder.handle(flags, 61, 0, {}), Outcome::recorded);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(stored(received.back()), stored(Input{Modifier::rightOption}));
}

// Starting again while recording ends the first recording: only the newest callback receives
// the input, and the hot keys stay suspended until it is recorded.
TEST_F(ShortcutRecorderTest, StartingWhileRecordingEndsTheFirstRecording)
{
    // A separate list for the first callback, so that an input handed to the wrong one is seen.
    std::vector<Input> first;
    recorder.start(hotkeys, [&](const Input &input) { first.push_back(input); });
    // Leaves a refusal behind, and the right Super pressed next leaves a pending modifier. The
    // second start() must clear both.
    recorder.handle(keyEvent(QEvent::KeyPress, kA));
    ASSERT_EQ(recorder.problem(), kAddAModifier);
    recorder.handle(keyEvent(QEvent::KeyPress, kRightSuper));

    startRecording();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_TRUE(hotkeys.isSuspended());
    EXPECT_EQ(recorder.problem(), QString()) << "a new recording starts without a refusal";
    // The right Super held in the first recording is no pending key of this one.
    EXPECT_EQ(recorder.handle(keyEvent(QEvent::KeyRelease, kRightSuper, kSuper)), Outcome::waiting);
    // The stray release before this did not end the new recording, and a function key needs no
    // modifier, so one press completes it.
    EXPECT_EQ(recorder.handle(keyEvent(QEvent::KeyPress, kF5)), Outcome::recorded);
    EXPECT_TRUE(first.empty());
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(stored(received.front()), stored(Input{Trigger::Keys{96, {}}}));
    EXPECT_FALSE(hotkeys.isSuspended());
}

// The refusal stays after Cancel, until the next recording clears it.
TEST_F(ShortcutRecorderTest, ARefusalOutlivesTheRecordingUntilTheNextStart)
{
    startRecording();
    recorder.handle(keyEvent(QEvent::KeyPress, kA));
    // stop() ends the recording as Cancel does and leaves the problem alone; start() is what
    // empties it.
    recorder.stop();
    recorder.stop(); // twice is harmless
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.problem(), kAddAModifier);
    startRecording();
    EXPECT_EQ(recorder.problem(), QString());
}

// While recording the hot keys act on neither the trigger key nor its combination; they are
// back when the recording ends, with their gesture at rest.
TEST_F(ShortcutRecorderTest, TheHotKeysAreSuspendedWhileRecording)
{
    // Plays right Ctrl as the keys layer reports it: a press with its bits set, one second held on
    // the manual clock, then a release with no bits. That makes a full hold gesture for the
    // manager's trigger.
    const auto pressTrigger = [&] {
        keys.sendFlags(62, KeyFlags::rightControl | KeyFlags::fn | KeyFlags::control);
        hotkeyClock.advance(std::chrono::seconds(1));
        keys.sendFlags(62, 0);
    };
    startRecording();
    pressTrigger();
    EXPECT_EQ(starts, 0);
    recorder.stop();
    // The same gesture as during the recording, now counted, which shows that the zero above came
    // from the suspension and not from the gesture. It also shows that the keys swallowed
    // meanwhile left no half-finished gesture behind.
    pressTrigger();
    EXPECT_EQ(starts, 1);

    // The combination trigger's hot key, too.
    hotkeys.setTrigger(Trigger::controlOptionD);
    startRecording();
    keys.sendCombination(2, ComboModifiers::control | ComboModifiers::option, true);
    keys.sendCombination(2, ComboModifiers::control | ComboModifiers::option, false);
    EXPECT_EQ(starts, 1);
    recorder.stop();
    // The press alone is enough to start a dictation with this toggle trigger, so no release
    // follows.
    keys.sendCombination(2, ComboModifiers::control | ComboModifiers::option, true);
    EXPECT_EQ(starts, 2);
}

TEST_F(ShortcutRecorderTest, AManagerDestroyedWhileRecordingIsNotResumed)
{
    // A second manager on the same keys, apart from the fixture's, so that it can be destroyed in
    // the middle of a recording.
    auto manager = std::make_unique<HotkeyManager>(keys, hotkeyClock);
    recorder.start(*manager, [](const Input &) {});
    manager.reset();
    // The recorder holds the manager through a QPointer, which became null when the manager was
    // destroyed. stop() must notice this and still finish its own part, the end of the recording.
    recorder.stop();
    EXPECT_FALSE(recorder.isRecording());
}

// The monitor sees the keys of every window of the application: while recording, what the
// recorder takes is swallowed (the field receives nothing), what it ignores is handed on, an
// auto-repeat is swallowed without counting, and a shortcut override is accepted so that no
// shortcut takes the key. Once recording ends, every key reaches the field again.
struct FieldStep {
    QEvent::Type type;
    XKey key;
    Qt::KeyboardModifiers modifiers;
    bool autoRepeat;
    // Whether the field gets the event: false for what the monitor swallows, true for what the
    // recorder ignores.
    bool reachesField;
};

TEST_F(ShortcutRecorderTest, TheMonitorSwallowsWhatTheRecorderTakes)
{
    QLineEdit field;
    std::vector<std::pair<QEvent::Type, int>> reached; // (type, key) the field itself received
    // Filters on the application run before those on the object itself, so this one logs just the
    // key events that the monitor let through.
    struct Spy : QObject {
        std::vector<std::pair<QEvent::Type, int>> &log;
        explicit Spy(std::vector<std::pair<QEvent::Type, int>> &into) : log(into) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The field receives other events too, such as focus and paint events. Logging those
            // would make a swallowed key look as if it had arrived.
            if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
                event->type() == QEvent::ShortcutOverride)
                log.emplace_back(event->type(), static_cast<QKeyEvent *>(event)->key());
            // The spy only watches. Returning true would keep the letter from the field and break
            // the check of its text at the end.
            return false;
        }
    } spy(reached);
    field.installEventFilter(&spy);

    // Sends one event and tells whether it reached the field. The log is emptied first, so the
    // answer concerns this event alone.
    const auto send = [&](const FieldStep &step) {
        reached.clear();
        QKeyEvent event = keyEvent(step.type, step.key, step.modifiers, step.autoRepeat);
        QApplication::sendEvent(&field, &event);
        return !reached.empty();
    };

    startRecording();
    // The order counts: Shift pressed while Ctrl is down spoils Ctrl, so neither release records
    // anything and the recording lasts through the whole list. An auto-repeated Escape would
    // cancel if it were handled like a first press.
    const std::vector<std::pair<const char *, FieldStep>> steps = {
        {"a letter's press (refused)", {QEvent::KeyPress, kA, kNone, false, false}},
        {"its auto-repeat", {QEvent::KeyPress, kA, kNone, true, false}},
        {"its release (ignored)", {QEvent::KeyRelease, kA, kNone, false, true}},
        {"a modifier's press", {QEvent::KeyPress, kLeftCtrl, kNone, false, false}},
        {"another modifier's press", {QEvent::KeyPress, kLeftShift, kCtrl, false, false}},
        {"a modifier's release", {QEvent::KeyRelease, kLeftShift, kCtrl | kShift, false, false}},
        {"the other modifier's release", {QEvent::KeyRelease, kLeftCtrl, kCtrl, false, false}},
        {"Escape's auto-repeat does not cancel", {QEvent::KeyPress, kEscape, kNone, true, false}},
    };
    for (const auto &[what, step] : steps) {
        SCOPED_TRACE(what);
        EXPECT_EQ(send(step), step.reachesField);
        EXPECT_TRUE(recorder.isRecording());
    }
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(recorder.problem(), kAddAModifier) << "the auto-repeat was not handled";

    QKeyEvent override = keyEvent(QEvent::ShortcutOverride, kD, kCtrl | kAlt);
    // A new key event starts out accepted. Clearing that first means that the accepted state
    // checked below can only have been set on the way.
    override.ignore();
    reached.clear();
    // True although the field never saw the event, because a filter that swallows an event makes
    // sendEvent() report it as handled.
    EXPECT_TRUE(QApplication::sendEvent(&field, &override));
    EXPECT_TRUE(override.isAccepted());
    EXPECT_TRUE(reached.empty());

    // The press that cancels is itself swallowed, although the recording is over afterwards. It
    // also shows that the override before it recorded nothing: Ctrl+Alt+D is a valid combination,
    // and recording it would have removed the monitor and let Escape through.
    EXPECT_FALSE(send({QEvent::KeyPress, kEscape, kNone, false, false}));
    EXPECT_FALSE(recorder.isRecording());

    // Not recording: the monitor is gone.
    EXPECT_TRUE(send({QEvent::KeyPress, kA, kNone, false, true}));
    // Just one letter: the presses of A made during the recording left no text, and this one is
    // typed as usual.
    EXPECT_EQ(field.text(), QStringLiteral("a"));
    QKeyEvent later = keyEvent(QEvent::ShortcutOverride, kD, kCtrl | kAlt);
    later.ignore();
    QApplication::sendEvent(&field, &later);
    // The line edit does not claim this combination, so the event stays ignored; with the monitor
    // still installed it would have come back accepted.
    EXPECT_FALSE(later.isAccepted());
}

} // namespace
} // namespace ravlo::settings
