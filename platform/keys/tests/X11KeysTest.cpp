// The X11 keys backend against a real X server (Xvfb under scripts/test). The test plays
// "another program" with an X connection of its own: its XTest presses reach the watch like a
// user's keys, and its grabs stand for another program's hot keys.

#include "keys/linux/X11Keys.h"
#include "testing/TestApplication.h"

#include "KeysContract.h"
#include "OtherXProgram.h"
#include "clock/fake/ManualClock.h"
#include "keys/linux/KeyCodeMap.h"
#include "testing/RequireService.h"
#include "testing/TextTargetProgram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <functional>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ravlo {
namespace {

using namespace ravlo::testing;

using namespace std::chrono_literals;

// What the backend reported.
class Recorder {
public:
    // Both connections use context_ as their receiver, so they end with the recorder and no lambda
    // runs on a destroyed object.
    explicit Recorder(Keys &keys)
    {
        QObject::connect(&keys, &Keys::keyEvent, &context_, [this](const KeyEvent &event) { events.push_back(event); });
        QObject::connect(&keys, &Keys::combinationChanged, &context_,
                         [this](quint32 id, bool pressed) { combinations.emplace_back(id, pressed); });
    }

    // Is met by `count` or more events in the list, not by exactly `count`. A caller that needs
    // the exact number checks the size afterwards, and one that reuses the recorder clears the
    // list first.
    bool waitForEvents(std::size_t count)
    {
        return waitUntil([this, count] { return events.size() >= count; });
    }
    bool waitForCombinations(std::size_t count)
    {
        return waitUntil([this, count] { return combinations.size() >= count; });
    }

    std::vector<KeyEvent> events;
    std::vector<std::pair<quint32, bool>> combinations;

private:
    // Declared last, so it is destroyed first: the connections are gone before the two vectors
    // they append to.
    QObject context_;
};

// Puts the compared fields into one printable string, so that a failed comparison shows both
// events in full. A field left out here would not be compared by expectEvent() at all.
std::string describe(const KeyEvent &e)
{
    return ::testing::PrintToString(
        std::make_tuple(int(e.kind), e.keyCode, e.flags, e.text.toStdString(), e.isRepeat, e.isOurs));
}

void expectEvent(const KeyEvent &actual, const KeyEvent &expected)
{
    EXPECT_EQ(describe(actual), describe(expected));
}

// Builds an expected event. It does not set isRepeat, so a test that expects a repeat sets that on
// the result.
KeyEvent event(KeyEvent::Kind kind, quint16 code, quint64 flags, QString text = {}, bool ours = false)
{
    KeyEvent e;
    e.kind = kind;
    e.keyCode = code;
    e.flags = flags;
    e.text = std::move(text);
    e.isOurs = ours;
    return e;
}

// A modifier's press and release have the same kind and code and differ only in the flags: right
// Ctrl is code 62 with kRightCtrlFlags when it goes down, and code 62 with 0 when it comes up.
KeyEvent flagsChanged(quint16 code, quint64 flags, bool ours = false)
{
    return event(KeyEvent::Kind::flagsChanged, code, flags, {}, ours);
}
KeyEvent keyDown(quint16 code, quint64 flags, QString text, bool ours = false)
{
    return event(KeyEvent::Kind::keyDown, code, flags, std::move(text), ours);
}
KeyEvent keyUp(quint16 code, quint64 flags, bool ours = false)
{
    return event(KeyEvent::Kind::keyUp, code, flags, {}, ours);
}

TEST(X11KeysWithoutDisplayTest, EveryCallFailsWithTheReason)
{
    testApplication();
    // The environment belongs to the whole process, and other tests need the real display, so the
    // value is put back at the end. The flag is kept apart because an unset variable and an empty
    // one both read as an empty array. The checks in the loop are EXPECTs, which do not leave the
    // test, so the restoring code is reached even when one fails.
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    qunsetenv("DISPLAY");
    struct Case {
        const char *name;
        QByteArray displayName;
        QString reason;
    };
    // The empty name leaves the choice to DISPLAY, which has just been unset; the second name is
    // given outright and fails only when it is opened. The reasons are compared word for word.
    const std::vector<Case> cases = {
        {"DISPLAY unset", {}, QStringLiteral("no X display: DISPLAY is not set")},
        {"a display nobody serves", ":4711", QStringLiteral("cannot open the X display \":4711\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        X11Keys keys(nullptr, c.displayName);
        EXPECT_EQ(problemText(keys.startWatching()), c.reason);
        EXPECT_FALSE(keys.isWatching());
        EXPECT_EQ(problemText(keys.grabCombination(1, 2, ComboModifiers::control)), c.reason);
        EXPECT_EQ(problemText(keys.postKey(0, true)), c.reason);
        EXPECT_EQ(keys.layoutName(0), std::nullopt);
        // These two give no result to compare; they are called to show that both can follow a
        // failed start.
        keys.stopWatching();
        keys.releaseCombination(1);
    }
    if (hadDisplay)
        qputenv("DISPLAY", savedDisplay);
}

TEST(X11KeysContractTest, KeepsTheKeysContract)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    testApplication();
    OtherXProgram other;
    ASSERT_TRUE(other.isOpen());
    X11Keys keys;
    // A code without an X11 keycode becomes 0, which is below 8, the lowest keycode X uses.
    const auto keycode = [](quint16 code) { return KeyCodeMap::x11Keycode(code).value_or(0); };
    // The other program's X11 modifier mask is the combination's.
    const auto mask = [](quint8 modifiers) { return KeyCodeMap::x11ModifierMask(modifiers); };
    testing::checkKeysContract({
        keys,
        [&](quint16 code) { other.tap(keycode(code)); },
        [&](quint16 code, quint8 modifiers) {
            // The modifiers are played by two fixed keys, left Ctrl and left Alt, so this pair is
            // the only one the callback can serve. A failed ASSERT leaves the lambda, not the test
            // around it.
            ASSERT_EQ(modifiers, ComboModifiers::control | ComboModifiers::option);
            other.key(kLeftCtrl, true);
            other.key(kLeftAlt, true);
            other.tap(keycode(code));
            other.key(kLeftAlt, false);
            other.key(kLeftCtrl, false);
        },
        [&](quint16 code, quint8 modifiers) { ASSERT_TRUE(other.grab(keycode(code), mask(modifiers))); },
        [&](quint16 code, quint8 modifiers) { other.ungrab(keycode(code), mask(modifiers)); },
        [&](bool down) { other.key(kLeftCtrl, down); },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

// Runs each test with a started watch, a recorder on its signals and a second X connection as the
// other program. Input goes to the server and comes back as events later, so a test injects keys
// and then waits for the recorder to fill instead of looking at it at once.
class X11KeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        testApplication();
        other_ = std::make_unique<OtherXProgram>();
        ASSERT_TRUE(other_->isOpen());
        keys_ = std::make_unique<X11Keys>(nullptr, QByteArray(), clock_);
        // Connected before the watch starts, so the recorder misses none of its events.
        recorder_ = std::make_unique<Recorder>(*keys_);
        ASSERT_EQ(problemText(keys_->startWatching()), std::nullopt);
    }
    void TearDown() override
    {
        // The recorder goes first, so any signal sent while the backend shuts down is no longer
        // recorded.
        recorder_.reset();
        keys_.reset();
        other_.reset();
    }

    // The other program presses or releases a key; the next event must be `expected`.
    void expectAfterKey(unsigned int keycode, bool down, const KeyEvent &expected)
    {
        other_->key(keycode, down);
        expectNext(expected);
    }
    // Posts through the backend under test and expects the key to come back through its own watch.
    // The code that returns may differ from the one posted: 63 comes back as 62.
    void expectAfterPost(quint16 code, bool down, const KeyEvent &expected)
    {
        ASSERT_EQ(problemText(keys_->postKey(code, down)), std::nullopt);
        expectNext(expected);
    }
    // Waits for exactly one event more than are recorded now. The count is read after the key was
    // injected, so this relies on events being recorded during the wait and not before it; an
    // event already in the list would be counted as an old one. A second event arriving in the
    // same wait fails the size check. The ASSERTs leave this helper only, so the calling test goes
    // on.
    void expectNext(const KeyEvent &expected)
    {
        const std::size_t count = recorder_->events.size() + 1;
        ASSERT_TRUE(recorder_->waitForEvents(count)) << "no event for " << describe(expected);
        ASSERT_EQ(recorder_->events.size(), count);
        expectEvent(recorder_->events.back(), expected);
    }

    // Ctrl+Alt+<keycode> pressed and released by the other program.
    void pressCtrlAlt(unsigned int keycode)
    {
        other_->key(kLeftCtrl, true);
        other_->key(kLeftAlt, true);
        other_->tap(keycode);
        other_->key(kLeftAlt, false);
        other_->key(kLeftCtrl, false);
    }

    // Declared before the backend that is given it, so it is destroyed later.
    ManualClock clock_;
    std::unique_ptr<OtherXProgram> other_;
    std::unique_ptr<X11Keys> keys_;
    std::unique_ptr<Recorder> recorder_;
};

using namespace KeyFlags;
// Right Ctrl is reported with three flags: its own side, the general control flag and fn.
constexpr quint64 kRightCtrlFlags = rightControl | control | fn;

TEST_F(X11KeysTest, OtherXProgramsKeysArriveWithCanonicalCodesAndFlags)
{
    struct Step {
        unsigned int keycode;
        bool down;
        KeyEvent expected;
    };
    // Each step builds on the keys still held from the steps before. Right Ctrl and then right Alt
    // add up their flags, A under them carries the control character \x01, and letting go of Alt
    // leaves the Ctrl flags alone. With Shift the text is "A", with nothing held "a". Releases
    // carry no text, nor does F1, and the Menu key has no canonical code, so it arrives as
    // unknown. Every press has its release, so the table ends with no flags.
    const std::vector<Step> steps = {
        {kRightCtrl, true, flagsChanged(62, kRightCtrlFlags)},
        {kRightAlt, true, flagsChanged(61, kRightCtrlFlags | rightOption | option)},
        {kKeyA, true, keyDown(0, kRightCtrlFlags | rightOption | option, QStringLiteral("\x01"))},
        {kKeyA, false, keyUp(0, kRightCtrlFlags | rightOption | option)},
        {kRightAlt, false, flagsChanged(61, kRightCtrlFlags)},
        {kRightCtrl, false, flagsChanged(62, 0)},
        {kLeftShift, true, flagsChanged(56, leftShift | shift)},
        {kKeyA, true, keyDown(0, leftShift | shift, QStringLiteral("A"))},
        {kKeyA, false, keyUp(0, leftShift | shift)},
        {kLeftShift, false, flagsChanged(56, 0)},
        {kKeyA, true, keyDown(0, 0, QStringLiteral("a"))},
        {kKeyA, false, keyUp(0, 0)},
        {kReturn, true, keyDown(36, 0, QStringLiteral("\r"))},
        {kReturn, false, keyUp(36, 0)},
        {kF1, true, keyDown(122, 0, {})},
        {kF1, false, keyUp(122, 0)},
        {kMenu, true, keyDown(kUnknownKeyCode, 0, {})},
        {kMenu, false, keyUp(kUnknownKeyCode, 0)},
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "step " << i << " keycode " << steps[i].keycode);
        expectAfterKey(steps[i].keycode, steps[i].down, steps[i].expected);
    }
}

TEST_F(X11KeysTest, LeftClicksArrive)
{
    other_->key(kLeftShift, true);
    other_->click(1);
    other_->key(kLeftShift, false);
    // Three events are Shift's press, the click and Shift's release; a click counts once, with
    // nothing for the button coming up.
    ASSERT_TRUE(recorder_->waitForEvents(3));
    ASSERT_EQ(recorder_->events.size(), 3u);
    // No key belongs to a click, so the code is the unknown one, while the flags still show the
    // held Shift.
    expectEvent(recorder_->events[1], event(KeyEvent::Kind::leftMouseDown, kUnknownKeyCode, leftShift | shift));
}

TEST_F(X11KeysTest, PostedKeysAreOursAndOtherXProgramsXTestKeysAreNot)
{
    // The two sources are interleaved: the other program types B between our press and release of
    // A, and then types A itself. Ownership thus has to follow each posted event; going by the
    // key, or by XTest as the source, would mark some of these wrongly.
    expectAfterPost(0, true, keyDown(0, 0, QStringLiteral("a"), true));
    expectAfterKey(kKeyB, true, keyDown(11, 0, QStringLiteral("b")));
    expectAfterKey(kKeyB, false, keyUp(11, 0));
    expectAfterPost(0, false, keyUp(0, 0, true));
    expectAfterKey(kKeyA, true, keyDown(0, 0, QStringLiteral("a")));
    expectAfterKey(kKeyA, false, keyUp(0, 0));
    // fn is posted as right Ctrl.
    expectAfterPost(63, true, flagsChanged(62, kRightCtrlFlags, true));
    // The release is translated like the press: 63 goes out, 62 comes back.
    expectAfterPost(63, false, flagsChanged(62, 0, true));
}

// The server's auto-repeat makes no raw events; a keyboard that repeats (here XTest) sends
// further presses of the held key.
TEST_F(X11KeysTest, FurtherPressesOfAHeldKeyAreRepeats)
{
    // A press is a repeat while its key is already down. The release ends that, so the press after
    // it is a plain one again.
    KeyEvent repeat = keyDown(40, 0, QStringLiteral("k"));
    repeat.isRepeat = true;
    expectAfterKey(kKeyK, true, keyDown(40, 0, QStringLiteral("k")));
    expectAfterKey(kKeyK, true, repeat);
    expectAfterKey(kKeyK, true, repeat);
    expectAfterKey(kKeyK, false, keyUp(40, 0));
    expectAfterKey(kKeyK, true, keyDown(40, 0, QStringLiteral("k")));
    expectAfterKey(kKeyK, false, keyUp(40, 0));

    // A held modifier key reports its press once: the next event is its release.
    expectAfterKey(kRightCtrl, true, flagsChanged(62, kRightCtrlFlags));
    // Nothing is expected for these two presses. If one were reported, the check of the release
    // would meet it first or find one event too many.
    other_->key(kRightCtrl, true);
    other_->key(kRightCtrl, true);
    expectAfterKey(kRightCtrl, false, flagsChanged(62, 0));
}

TEST_F(X11KeysTest, NothingFromBeforeAStopArrivesAfterARestart)
{
    // This tap is not waited for, so its events may still be on their way when the watch stops. B
    // is then tapped while nothing watches. After the restart, D must be the next event and the
    // only one.
    other_->tap(kKeyA);
    keys_->stopWatching();
    EXPECT_FALSE(keys_->isWatching());
    other_->tap(kKeyB);
    // Drops whatever was recorded before the stop, leaving only what the restart delivers.
    recorder_->events.clear();
    ASSERT_EQ(problemText(keys_->startWatching()), std::nullopt);
    expectAfterKey(kKeyD, true, keyDown(2, 0, QStringLiteral("d")));
}

TEST_F(X11KeysTest, ACombinationGrabbedByAnotherProgramIsRefused)
{
    // Ctrl+Alt+D, the same combination as code 2 with control and option below. Only the variant
    // without locks is taken, as an X grab holds for one exact modifier state.
    ASSERT_TRUE(other_->grab(kKeyD, ControlMask | Mod1Mask));
    const QString reason = QStringLiteral("the combination is grabbed by another program (BadAccess)");
    EXPECT_EQ(problemText(keys_->grabCombination(1, 2, ComboModifiers::control | ComboModifiers::option)), reason);
    // The lock variants that were granted have been given back.
    OtherXProgram third;
    // Had the refused call kept its grab for the variant with Mod2Mask, this one would fail.
    EXPECT_TRUE(third.grab(kKeyD, ControlMask | Mod1Mask | Mod2Mask));
    // Let go again, or the second attempt below would be refused because of this grab.
    third.ungrab(kKeyD, ControlMask | Mod1Mask | Mod2Mask);
    other_->ungrab(kKeyD, ControlMask | Mod1Mask);
    EXPECT_EQ(problemText(keys_->grabCombination(1, 2, ComboModifiers::control | ComboModifiers::option)),
              std::nullopt);
}

TEST_F(X11KeysTest, AGrabbedCombinationReportsItsPressAndRelease)
{
    ASSERT_EQ(problemText(keys_->grabCombination(7, 2, ComboModifiers::control | ComboModifiers::option)),
              std::nullopt);
    struct Case {
        const char *name;
        unsigned int lockKey; // tapped before and after, 0 for none
    };
    const std::vector<Case> cases = {
        {"no lock", 0},
        {"Num Lock on", kNumLock},
        {"Caps Lock on", kCapsLock},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the two reports of the case before would satisfy the wait at once.
        recorder_->combinations.clear();
        if (c.lockKey)
            other_->tap(c.lockKey);
        other_->key(kLeftCtrl, true);
        other_->tap(kKeyD); // Ctrl+D alone is not the combination
        other_->key(kLeftAlt, true);
        other_->key(kKeyD, true);
        other_->key(kLeftCtrl, false); // modifiers may go before the key
        other_->key(kLeftAlt, false);
        other_->key(kKeyD, false);
        // A lock key toggles, so the second tap switches the lock off for the next case and for
        // later tests on the same server.
        if (c.lockKey)
            other_->tap(c.lockKey);
        ASSERT_TRUE(recorder_->waitForCombinations(2));
        // The exact list also shows that Ctrl+D alone reported nothing and that the early release
        // of the modifiers did not lose or double the key's release.
        EXPECT_EQ(recorder_->combinations, (std::vector<std::pair<quint32, bool>>{{7, true}, {7, false}}));
    }
}

TEST_F(X11KeysTest, AReleasedCombinationNoLongerArrives)
{
    ASSERT_EQ(problemText(keys_->grabCombination(7, 2, ComboModifiers::control | ComboModifiers::option)),
              std::nullopt);
    ASSERT_EQ(problemText(keys_->grabCombination(8, 40, ComboModifiers::control | ComboModifiers::option)),
              std::nullopt);
    keys_->releaseCombination(7);
    // The released combination is pressed first. Once both reports for 8 have arrived, any report
    // for 7 would already be in the list before them.
    pressCtrlAlt(kKeyD);
    pressCtrlAlt(kKeyK);
    ASSERT_TRUE(recorder_->waitForCombinations(2));
    EXPECT_EQ(recorder_->combinations, (std::vector<std::pair<quint32, bool>>{{8, true}, {8, false}}));
    // Given back to the server: another program may take it now.
    OtherXProgram third;
    EXPECT_TRUE(third.grab(kKeyD, ControlMask | Mod1Mask));
}

// The server repeats a held key (the grab sees it; the raw watch does not). The repeat is made
// fast and the key held for a while, as no event shows the repeats to anyone but the grab.
TEST_F(X11KeysTest, AHeldCombinationReportsOnePress)
{
    ASSERT_EQ(problemText(keys_->grabCombination(3, 2, ComboModifiers::control | ComboModifiers::option)),
              std::nullopt);
    other_->setRepeat(20ms, 10ms);
    other_->key(kLeftCtrl, true);
    other_->key(kLeftAlt, true);
    other_->key(kKeyD, true);
    // About 25 repeats; a second report of any of them ends the wait early.
    waitUntil([this] { return recorder_->combinations.size() >= 2; }, 300ms);
    // The wait above is expected to run out with just the press recorded, so its result is not
    // checked.
    other_->key(kKeyD, false);
    other_->key(kLeftAlt, false);
    other_->key(kLeftCtrl, false);
    ASSERT_TRUE(recorder_->waitForCombinations(2));
    // A repeat reported as a further press would put {3, true} in second place and fail here.
    EXPECT_EQ(recorder_->combinations, (std::vector<std::pair<quint32, bool>>{{3, true}, {3, false}}));
}

// A new keyboard map (another layout, or a device with another map) replaces the old one,
// and the modifiers held meanwhile are let go as usual.
TEST_F(X11KeysTest, ANewKeyboardMapIsFollowed)
{
    constexpr unsigned int kF13 = 191;
    // Right Ctrl stays down across the change of map, so its release below shows whether the
    // backend still knows it was held.
    expectAfterKey(kRightCtrl, true, flagsChanged(62, kRightCtrlFlags));
    const std::vector<KeySym> previous = other_->remap(kF13, {XK_x});
    // The map belongs to the server and is shared by its clients, so it is put back on each way
    // out, a failed ASSERT included.
    const auto restore = qScopeGuard([&] { other_->remap(kF13, previous); });
    // Code 105 is the remapped key: its name turns into "X" once the backend has read the new map,
    // which happens some time after the request.
    ASSERT_TRUE(waitUntil([this] { return keys_->layoutName(105) == QStringLiteral("X"); }))
        << "the new map was not read";
    expectAfterKey(kRightCtrl, false, flagsChanged(62, 0));
    // Plain "a" with no flags shows that Ctrl did not stay stuck; with it held, the text would be
    // "\x01".
    expectAfterKey(kKeyA, true, keyDown(0, 0, QStringLiteral("a")));
}

// Typed text reaches a real field exactly, with Caps Lock off and on, characters the layout
// lacks included; the spare keys lent to those get their empty map back after a while.
TEST_F(X11KeysTest, TypedTextArrivesInAFieldAndTheSpareKeysAreGivenBack)
{
    TextTargetProgram target(QStringLiteral(RAVLO_TEXT_TARGET), QStringLiteral("Keys target"));
    ASSERT_TRUE(target.ready()) << "the text target did not come up";
    ASSERT_TRUE(target.focus(QStringLiteral("line")));
    // Taken before anything is typed, to tell later whether keys are lent and whether they came
    // back unchanged.
    const std::vector<KeySym> before = other_->keyboardMapping();
    // The last character takes four bytes in UTF-8, so it lies above U+FFFF and fills two QChars.
    // Both halves have to be typed as one character.
    const QString text = QStringLiteral("Hello, \u00e9t\u00e9 \u20ac5 Z? ") + QString::fromUtf8("\xF0\x9F\x91\x8D");
    for (const bool capsLock : {false, true}) {
        SCOPED_TRACE(capsLock ? "Caps Lock on" : "Caps Lock off");
        ASSERT_TRUE(target.set(QStringLiteral("line"), QString()));
        if (capsLock)
            other_->tap(kCapsLock);
        target.forgetOutput();
        // The checks from here to the second tap are EXPECTs on purpose of order: leaving the test
        // early would keep Caps Lock on in the server.
        EXPECT_EQ(problemText(keys_->postText(text)), std::nullopt);
        EXPECT_TRUE(target.waitForText(QStringLiteral("line"), text))
            << "the field holds " << target.dump().value(QStringLiteral("line")).toString().toStdString();
        if (capsLock)
            other_->tap(kCapsLock);
    }
    EXPECT_NE(other_->keyboardMapping(), before) << "spare keys are lent for the characters the layout lacks";
    // Moves the backend's clock past the keeping time at once; the wait that follows gives it the
    // chance to act on that.
    clock_.advance(X11Keys::kSpareKeysKept);
    EXPECT_TRUE(waitUntil([&] { return other_->keyboardMapping() == before; })) << "the spare keys were not given back";
}

TEST_F(X11KeysTest, LayoutNamesAreTheBaseCharactersInCapitals)
{
    // Keys with a printable base character are named by it, letters in capitals. Return (36), F1
    // (122) and the unknown code have none and give no name, which differs from an empty one.
    const std::vector<std::pair<quint16, std::optional<QString>>> cases = {
        {0, QStringLiteral("A")},  {14, QStringLiteral("E")}, {29, QStringLiteral("0")},
        {27, QStringLiteral("-")}, {50, QStringLiteral("`")}, {10, QStringLiteral("<")},
        {36, std::nullopt},        {122, std::nullopt},       {kUnknownKeyCode, std::nullopt},
    };
    for (const auto &[code, name] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(keys_->layoutName(code), name);
    }
}

} // namespace
} // namespace ravlo
