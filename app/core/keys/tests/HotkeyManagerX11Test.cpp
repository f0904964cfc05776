// The hot-key manager on the real X11 keys backend (Xvfb under scripts/test): another
// program's XTest presses become dictation actions. The manager's gestures run on a manual
// clock, moved by hand between press and release; the X events are real.

#include "core/keys/HotkeyManager.h"
#include "core/keys/KeyNames.h"
#include "core/keys/Trigger.h"
#include "testing/TestApplication.h"

#include "base/tests/LogCapture.h"

#include "clock/fake/ManualClock.h"
#include "keys/linux/X11Keys.h"
#include "keys/tests/OtherXProgram.h"
#include "testing/ProblemText.h"
#include "testing/RequireService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <unistd.h>

#include <functional>
#include <set>
#include <vector>

namespace ravlo {
namespace {

using namespace ravlo::testing;

using namespace std::chrono_literals;

// One step of a scenario: the other program presses or releases a key, the manager's clock
// moves, or the actions so far must be these.
struct Step {
    // Decides which other fields count: keycode and down for a key, time for an advance, actions
    // for an expectation. The rest keep their empty defaults.
    enum class Kind { key, advance, expect } kind;
    unsigned int keycode = 0;
    bool down = false;
    std::chrono::milliseconds time{};
    QStringList actions;
};

Step press(unsigned int keycode)
{
    return {Step::Kind::key, keycode, true, {}, {}};
}
Step release(unsigned int keycode)
{
    return {Step::Kind::key, keycode, false, {}, {}};
}
Step advance(std::chrono::milliseconds time)
{
    return {Step::Kind::advance, 0, false, time, {}};
}
// The list is cumulative: it names the actions since the scenario began, not just those since the
// last expectation.
Step expectActions(QStringList actions)
{
    return {Step::Kind::expect, 0, false, {}, std::move(actions)};
}

// Both modifiers go down before D and come up after it, so the D press arrives with exactly Ctrl
// and Alt held.
std::vector<Step> ctrlAltD()
{
    return {press(kLeftCtrl), press(kLeftAlt), press(kKeyD), release(kKeyD), release(kLeftAlt), release(kLeftCtrl)};
}

class HotkeyManagerX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        testApplication();
        other_ = std::make_unique<OtherXProgram>();
        ASSERT_TRUE(other_->isOpen());
        keys_ = std::make_unique<X11Keys>();
        // Counts each reported event without filtering, including the ones this application
        // posted. run() and the posting test wait on this number to know that a key has made its
        // way through the X server.
        QObject::connect(keys_.get(), &Keys::keyEvent, keys_.get(), [this] { ++keyEvents_; });
        manager_ = std::make_unique<HotkeyManager>(*keys_, clock_);
        const auto note = [this](const char *what) { return [this, what] { actions_ << QString::fromLatin1(what); }; };
        QObject::connect(manager_.get(), &HotkeyManager::dictationStart, note("start"));
        QObject::connect(manager_.get(), &HotkeyManager::dictationStop, note("stop"));
        QObject::connect(manager_.get(), &HotkeyManager::dictationCancel, note("cancel"));
        QObject::connect(manager_.get(), &HotkeyManager::releasedTooSoon, note("releasedTooSoon"));
        QObject::connect(manager_.get(), &HotkeyManager::handsFree, note("handsFree"));
    }
    void TearDown() override
    {
        // The manager was built on a reference to the keys object, so it has to go first.
        manager_.reset();
        keys_.reset();
        other_.reset();
    }

    // Plays the steps in order. A failed assertion leaves only this method, so a caller still goes
    // on to its own clean-up, such as stopping the manager between scenarios.
    void run(const std::vector<Step> &steps)
    {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "step " << i);
            const Step &step = steps[i];
            switch (step.kind) {
            case Step::Kind::key: {
                // The manager must see the key before its clock moves on.
                const int seen = keyEvents_ + 1;
                // The target count was taken before the key is sent, so an event that comes back
                // at once is not missed.
                other_->key(step.keycode, step.down);
                ASSERT_TRUE(waitUntil([&] { return keyEvents_ >= seen; })) << "the key did not arrive";
                break;
            }
            case Step::Kind::advance:
                clock_.advance(step.time);
                break;
            case Step::Kind::expect:
                // The result of the wait is not checked, because the comparison below fails with
                // both lists printed. Waiting for the size alone is enough: it gives late signals
                // time to arrive, and a wrong or surplus action still shows in the comparison.
                waitUntil([&] { return actions_.size() >= step.actions.size(); });
                ASSERT_EQ(actions_.join(u' ').toStdString(), step.actions.join(u' ').toStdString());
                break;
            }
        }
    }

    ManualClock clock_;
    std::unique_ptr<OtherXProgram> other_;
    std::unique_ptr<X11Keys> keys_;
    std::unique_ptr<HotkeyManager> manager_;
    QStringList actions_;
    int keyEvents_ = 0; // events the keys layer reported
};

struct Scenario {
    const char *name;
    Trigger trigger;
    std::vector<Step> steps;
};

// Lets a scenario mix whole sequences such as ctrlAltD() with single steps, keeping their order.
std::vector<Step> concat(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST_F(HotkeyManagerX11Test, TriggerKeysBecomeDictationActions)
{
    // Press durations are exact however slowly the X events arrive, because the manual clock moves
    // only in advance steps. The quick tap is released after 50 ms and then given 400 ms, more
    // than the 370 ms settle wait. The Shift tap in between must not pass for the second press
    // that would make it hands-free.
    const std::vector<Scenario> scenarios = {
        {"fn hold is right Ctrl",
         Trigger::fnHold,
         {press(kRightCtrl), expectActions({"start"}), advance(1s), release(kRightCtrl),
          expectActions({"start", "stop"})}},
        {"fn hold: Shift pressed while right Ctrl is held changes nothing",
         Trigger::fnHold,
         {press(kRightCtrl), expectActions({"start"}), press(kLeftShift), release(kLeftShift), advance(1s),
          release(kRightCtrl), expectActions({"start", "stop"})}},
        {"fn hold: a quick tap is released too soon once the second-press window has passed",
         Trigger::fnHold,
         {press(kRightCtrl), expectActions({"start"}), advance(50ms), release(kRightCtrl), press(kLeftShift),
          release(kLeftShift), advance(400ms), expectActions({"start", "releasedTooSoon"})}},
        {"right Option hold is right Alt; left Alt is not it",
         Trigger::rightOptionHold,
         {press(kLeftAlt), release(kLeftAlt), press(kRightAlt), expectActions({"start"}), advance(1s),
          release(kRightAlt), expectActions({"start", "stop"})}},
        {"Ctrl+Alt+D toggles", Trigger::controlOptionD,
         concat({ctrlAltD(), {expectActions({"start"}), advance(2s)}, ctrlAltD(), {expectActions({"start", "stop"})}})},
        {"Escape cancels a running dictation", Trigger::controlOptionD,
         concat({ctrlAltD(),
                 {expectActions({"start"}), press(kEscape), release(kEscape), expectActions({"start", "cancel"})}})},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Expectations are cumulative, so each scenario needs an empty list to begin with.
        actions_.clear();
        manager_->setTrigger(scenario.trigger);
        manager_->start();
        ASSERT_TRUE(manager_->isArmed());
        // A refused claim still leaves the manager armed, so it is checked apart; otherwise it
        // would only show up later as a missing "start".
        ASSERT_EQ(manager_->registrationProblem(), QString());
        run(scenario.steps);
        // Gives back the claim and forgets the gesture, so the next scenario starts from idle.
        manager_->stop();
    }
}

TEST_F(HotkeyManagerX11Test, ACombinationTakenByAnotherProgramIsARegistrationProblem)
{
    // The other program must grab first: X refuses a second client's grab of the same key and
    // modifiers. Mod1Mask stands for Alt here.
    other_->grab(kKeyD, ControlMask | Mod1Mask);
    manager_->setTrigger(Trigger::controlOptionD);
    manager_->start();
    EXPECT_TRUE(manager_->isArmed());
    EXPECT_EQ(manager_->registrationProblem(),
              Trigger::controlOptionD.key() +
                  QStringLiteral(" is already used by another app or by Linux. Choose another shortcut."));

    other_->ungrab(kKeyD, ControlMask | Mod1Mask);
    // Starting an armed manager again repeats the claim, which now succeeds and clears the
    // problem. The key sequence after it proves that presses really arrive through the new grab.
    manager_->start();
    EXPECT_EQ(manager_->registrationProblem(), QString());
    run(concat({ctrlAltD(), {expectActions({"start"})}}));
}

// Keys this application posts itself (to type text) are not the user's: our right Ctrl starts
// no fn dictation, while our Escape still cancels one without counting as the user's edit.
TEST_F(HotkeyManagerX11Test, OurOwnSyntheticKeysAreNotTheUsers)
{
    int edits = 0;
    QObject::connect(manager_.get(), &HotkeyManager::userEditedElsewhere, [&] { ++edits; });
    manager_->setTrigger(Trigger::fnHold);
    manager_->start();
    ASSERT_TRUE(manager_->isArmed());

    // Posts a key and waits until it has come back as a reported event, so that the checks
    // afterwards do not pass merely because the manager has not seen it yet.
    const auto post = [this](quint16 code, bool down) {
        const int seen = keyEvents_ + 1;
        ASSERT_EQ(problemText(keys_->postKey(code, down)), std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return keyEvents_ >= seen; })) << "our key did not come back";
    };
    constexpr quint16 kFn = 63;
    constexpr quint16 kEscapeCode = 53;
    post(kFn, true);
    clock_.advance(1s);
    // Held for a full second, an unmarked key would have given "start" and "stop"; the second
    // after it would also bring out a late settle check.
    post(kFn, false);
    clock_.advance(1s);
    EXPECT_EQ(actions_.join(u' ').toStdString(), "");

    // The other program's right Ctrl is the user's: it starts, and our Escape cancels.
    run({press(kRightCtrl), expectActions({"start"})});
    post(kEscapeCode, true);
    post(kEscapeCode, false);
    EXPECT_EQ(actions_.join(u' ').toStdString(), "start cancel");
    // Neither the posted Escape nor the user's press of the trigger key counts as an edit.
    EXPECT_EQ(edits, 0);
    // Lets the key up so it is not left held on the X server, and shows that after a cancel the
    // release adds no "stop".
    run({release(kRightCtrl)});
    EXPECT_EQ(actions_.join(u' ').toStdString(), "start cancel");
}

// Without an X display nothing can be watched: the manager stays disarmed and untrusted (the
// state the interface shows as the missing permission), says why in the log, and every other
// call still works without a display.
TEST(HotkeyManagerWithoutDisplayTest, StaysDisarmedAndSaysWhy)
{
    testApplication();
    const QByteArray savedDisplay = qgetenv("DISPLAY");
    // Remembered apart from the value, because an empty DISPLAY and an unset one both read as an
    // empty byte array.
    const bool hadDisplay = qEnvironmentVariableIsSet("DISPLAY");
    // Removed before the keys object is built, and restored only after the inner block has
    // destroyed it and the manager.
    qunsetenv("DISPLAY");
    {
        ManualClock clock;
        X11Keys keys;
        KeyNames::setLayout(&keys);
        HotkeyManager manager(keys, clock);
        bool started = false;
        QObject::connect(&manager, &HotkeyManager::dictationStart, [&] { started = true; });
        LogCapture log;
        manager.setTrigger(Trigger::controlOptionD);
        manager.start();
        EXPECT_FALSE(manager.isArmed());
        EXPECT_FALSE(manager.isTrusted());
        // An unwatchable keyboard is reported through the trust state and the log, not as a
        // problem with the combination.
        EXPECT_EQ(manager.registrationProblem(), QString());
        EXPECT_EQ(log.appWarnings(),
                  std::vector<std::string>{"could not watch the keyboard: no X display: DISPLAY is not set"});

        // Changing the trigger, disengaging and stopping are harmless; names need no display.
        manager.setTrigger(Trigger::fnHold);
        manager.disengage();
        manager.stop();
        EXPECT_FALSE(started);
        EXPECT_EQ(Trigger::controlOptionD.key().toStdString(), "Ctrl+Alt+D");
        // With no display to look up a layout, the name falls back to the bare code.
        EXPECT_EQ(KeyNames::name(10).toStdString(), "Key 10");
        // Withdrawn while the keys object is still alive, so that KeyNames is not left pointing at
        // a destroyed layout.
        KeyNames::setLayout(nullptr);
    }
    if (hadDisplay)
        qputenv("DISPLAY", savedDisplay);
}

} // namespace
} // namespace ravlo
