// The bridge from the state to the HUD, on a ManualClock with a controller that writes down
// what it is asked, at what time.

#include "HUDStateFixture.h"

#include <shell/hud/HUDBridge.h>
#include <shell/hud/HUDControl.h>

#include <clock/fake/ManualClock.h>
#include <screens/fake/FakeScreens.h>
#include <session/fake/FakeSessionWatch.h>

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo::shell {
namespace {

using namespace std::chrono_literals;

// Stands in for the real controller and models just enough of a panel's life for the bridge's
// questions: whether one exists and whether it is visible.
class FakeControl final : public HUDControl {
public:
    FakeControl(const ManualClock &clock, AppState &state) : clock_(clock), state_(state) {}

    void show(bool newDictation) override
    {
        note(newDictation ? "show new" : "show");
        panel = visible = true;
    }
    // The panel flag stays set: a hidden panel still exists, which is the one case in which waking
    // or a workspace change leads to a discard.
    void hide() override
    {
        note("hide");
        visible = false;
    }
    // Reads the preview from the state at the moment of the call, so a throttled call shows which
    // text the panel would be laid out for.
    void reposition() override { note("reposition " + state_.livePreview().toStdString()); }
    void screensChanged() override { note("screens changed"); }
    void discard() override
    {
        note("discard");
        panel = visible = false;
    }
    bool hasPanel() const override { return panel; }
    bool isPanelVisible() const override { return visible; }

    std::vector<std::string> calls; // "<ms> <call>"
    bool panel = false;
    bool visible = false;

private:
    // Times count from this object's construction, in whole milliseconds: a hide 3.5 s later is
    // written as "3500 hide".
    void note(const std::string &call)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
        calls.push_back(std::to_string(ms) + " " + call);
    }

    const ManualClock &clock_;
    AppState &state_;
    // Must stay declared below clock_, since members are initialised in declaration order and this
    // one reads the clock.
    Clock::Instant start_ = clock_.now();
};

// The bridge holds references to the members above it. It is declared last so that it is destroyed
// first, while they still exist.
class HUDBridgeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testApplication(); }

    HUDBridgeTest()
    {
        auto control = std::make_unique<FakeControl>(clock, *state);
        // Taken before the move hands ownership to the bridge; the pointer is valid only as long
        // as the bridge lives.
        fake = control.get();
        bridge = std::make_unique<HUDBridge>(*state, clock, std::move(control), screens, session);
        fake->calls.clear(); // the first reaction, to the idle state at start
    }

    void set(const StrellState &s) { state->setStrellState(s); }
    void advance(std::chrono::milliseconds step) { clock.advance(step); }
    // Empties the list as it reads it, so each expectation covers just the calls since the
    // previous one.
    std::vector<std::string> takeCalls() { return std::exchange(fake->calls, {}); }

    ManualClock clock;
    testing::HUDState state{clock};
    FakeScreens screens;
    FakeSessionWatch session;
    FakeControl *fake = nullptr;
    std::unique_ptr<HUDBridge> bridge;
};

using Calls = std::vector<std::string>;

// Each state from idle: its show or hide, and its delayed hide (due exactly then, not before).
TEST_F(HUDBridgeTest, EachStateShowsOrHidesAndSomeHideLater)
{
    // An empty hidesAfter means that the state stays up until another state arrives.
    struct Case {
        StrellState state;
        Calls atOnce;
        std::optional<std::chrono::milliseconds> hidesAfter;
    };
    const std::vector<Case> cases{
        {StrellState::announcing(QStringLiteral("Ready")), {"0 show"}, 3500ms},
        {StrellState::error(QStringLiteral("No microphone")), {"0 show"}, 3000ms},
        {StrellState::listening(), {"0 show new"}, std::nullopt},
        {StrellState::speaking(), {"0 show"}, std::nullopt},
        {StrellState::preparing(), {"0 show"}, std::nullopt},
        {StrellState::transcribing(), {"0 show"}, std::nullopt},
        {StrellState::inserting(), {"0 show"}, 650ms},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state.describe().toStdString());
        // A clock, state and bridge of its own for each case: every one starts from idle at time
        // 0, with no hide pending from the case before.
        ManualClock caseClock;
        testing::HUDState caseState(caseClock);
        auto control = std::make_unique<FakeControl>(caseClock, *caseState);
        FakeControl *calls = control.get();
        HUDBridge caseBridge(*caseState, caseClock, std::move(control), screens, session);
        EXPECT_EQ(std::exchange(calls->calls, {}), Calls{"0 hide"}) << "idle at start hides";
        caseState->setStrellState(c.state);
        EXPECT_EQ(std::exchange(calls->calls, {}), c.atOnce);
        if (c.hidesAfter) {
            // Checks both sides of the deadline. For an announcement, nothing may have happened at
            // 3499 ms, and the hide comes at 3500 ms.
            caseClock.advance(*c.hidesAfter - 1ms);
            EXPECT_TRUE(calls->calls.empty());
            caseClock.advance(1ms);
            EXPECT_EQ(std::exchange(calls->calls, {}), Calls{std::to_string(c.hidesAfter->count()) + " hide"});
        }
        // Well past the longest delay in the table, so a second hide, or one from a state that
        // should stay up, would be recorded.
        caseClock.advance(10s);
        EXPECT_TRUE(calls->calls.empty()) << "nothing more";
    }
    set(StrellState::listening());
    takeCalls();
    set(StrellState::idle());
    EXPECT_EQ(takeCalls(), Calls{"0 hide"}) << "idle hides at once";
}

// Any later state cancels a pending hide, also one that only shows again; only the latest
// announcement, error or insertion hides.
TEST_F(HUDBridgeTest, ALaterStateCancelsThePendingHide)
{
    set(StrellState::announcing(QStringLiteral("Ready")));
    advance(1000ms);
    set(StrellState::listening());
    // The announcement's hide was due at 3500. The clock passes it and reaches 11000 with
    // listening still up.
    advance(10s);
    EXPECT_EQ(takeCalls(), (Calls{"0 show", "1000 show new"}));

    set(StrellState::inserting());
    // The insertion at 11000 would hide at 11650. The error at 11300 replaces that with a hide at
    // 14300.
    advance(300ms);
    set(StrellState::error(QStringLiteral("Couldn't type")));
    advance(2999ms);
    EXPECT_EQ(takeCalls(), (Calls{"11000 show", "11300 show"})) << "the insertion's hide is gone";
    advance(1ms);
    EXPECT_EQ(takeCalls(), Calls{"14300 hide"}) << "the error's hides";

    set(StrellState::error(QStringLiteral("Couldn't type")));
    // The delayed hide took down the panel but left the state at this error, so publishing an
    // equal one neither shows the panel nor starts a new delay.
    EXPECT_EQ(takeCalls(), Calls{}) << "the same error again is no change";
    set(StrellState::announcing(QStringLiteral("Ready")));
    advance(1000ms);
    set(StrellState::announcing(QStringLiteral("Ready, hold right Ctrl")));
    // The first announcement would have hidden at 17800. The clock now stands at 18799, so its
    // hide was dropped, and the second one is due at 15300 + 3500 = 18800.
    advance(3499ms);
    EXPECT_EQ(takeCalls(), (Calls{"14300 show", "15300 show"}));
    advance(1ms);
    EXPECT_EQ(takeCalls(), Calls{"18800 hide"});
}

TEST_F(HUDBridgeTest, ANewDictationBeginsOnlyWhenListeningComesFromOutsideRecording)
{
    set(StrellState::listening()); // from idle: new
    set(StrellState::speaking());  // not new
    set(StrellState::listening()); // back from speaking: not new
    set(StrellState::transcribing());
    set(StrellState::inserting());
    set(StrellState::idle());
    set(StrellState::preparing());
    set(StrellState::listening()); // from preparing: new
    set(StrellState::error(QStringLiteral("No speech")));
    set(StrellState::listening()); // from an error: new
    // The clock never moves here, hence the zeros, and the insertion's delayed hide has no chance
    // to fire. Only three of the four listening states count as new: the one after speaking
    // continues the same recording.
    EXPECT_EQ(takeCalls(), (Calls{"0 show new", "0 show", "0 show", "0 show", "0 show", "0 hide", "0 show",
                                  "0 show new", "0 show", "0 show new"}));
}

TEST_F(HUDBridgeTest, AStatePublishedAgainReactsOnce)
{
    set(StrellState::listening());
    set(StrellState::listening());
    set(StrellState::listening());
    set(StrellState::inserting());
    advance(400ms);
    set(StrellState::inserting()); // again: the pending hide is not restarted
    // 400 + 250 = 650, the deadline of the first insertion. Had the repeat restarted the delay,
    // the hide would come at 1050.
    advance(250ms);
    EXPECT_EQ(takeCalls(), (Calls{"0 show new", "0 show", "650 hide"}));
}

TEST_F(HUDBridgeTest, TheStateAtStartIsTheFirstReaction)
{
    ManualClock startClock;
    testing::HUDState started(startClock);
    // Set before the bridge exists, so the bridge has to pick the state up in its constructor and
    // not from a change signal.
    started->setStrellState(StrellState::listening());
    auto control = std::make_unique<FakeControl>(startClock, *started);
    FakeControl *calls = control.get();
    HUDBridge startBridge(*started, startClock, std::move(control), screens, session);
    EXPECT_EQ(calls->calls, Calls{"0 show new"});
    started->setStrellState(StrellState::listening());
    EXPECT_EQ(calls->calls, Calls{"0 show new"}) << "the value at start counts as seen";
}

// The preview places a visible panel again: the first new text at once, then at most one per
// 120 ms, the latest; a text equal to the last one is no change.
TEST_F(HUDBridgeTest, ThePreviewRepositionsAVisiblePanelThrottledToTheLatestText)
{
    set(StrellState::listening());
    takeCalls();
    state->setLivePreview(QStringLiteral("a"), 0);
    advance(40ms);
    state->setLivePreview(QStringLiteral("ab"), 0);
    advance(40ms);
    state->setLivePreview(QStringLiteral("abc"), 0);
    state->setLivePreview(QStringLiteral("abc"), 2); // only the settled count: no new text
    // At 119 ms only "a", which opened the interval at 0, has been delivered. "ab" is never
    // delivered, because "abc" overtook it at 80 ms.
    advance(39ms);
    EXPECT_EQ(takeCalls(), Calls{"0 reposition a"});
    advance(1ms);
    EXPECT_EQ(takeCalls(), Calls{"120 reposition abc"}) << "the latest of the interval";
    advance(500ms);
    EXPECT_EQ(takeCalls(), Calls{}) << "nothing new, nothing delivered";
    // The settled count rises from 2 to 3 but the text is the same, so the panel has no reason to
    // move.
    state->setLivePreview(QStringLiteral("abc"), 3);
    EXPECT_EQ(takeCalls(), Calls{}) << "a repeat";
    state->setLivePreview(QStringLiteral("abcd"), 3);
    EXPECT_EQ(takeCalls(), Calls{"620 reposition abcd"}) << "after a quiet interval, at once";

    // Only the fake's flag changes and the state stays at listening, which shows that the bridge
    // asks the controller about visibility.
    fake->visible = false;
    advance(200ms);
    state->setLivePreview(QStringLiteral("abcde"), 3);
    // Longer than the 120 ms interval, so a delivery that was merely postponed would have appeared
    // by now.
    advance(200ms);
    EXPECT_EQ(takeCalls(), Calls{}) << "a hidden panel stays where it is";
}

TEST_F(HUDBridgeTest, ScreensWakeAndWorkspacesReachTheController)
{
    screens.setScreens({FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(0, 0, 1280, 800))});
    EXPECT_EQ(takeCalls(), Calls{"0 screens changed"});

    // The hide at construction made no panel, so hasPanel() is still false.
    session.wake();
    session.changeWorkspace();
    EXPECT_EQ(takeCalls(), Calls{}) << "no panel: nothing to drop";

    set(StrellState::listening());
    session.wake();
    session.changeWorkspace();
    EXPECT_EQ(takeCalls(), Calls{"0 show new"}) << "a visible panel stays";

    set(StrellState::idle());
    session.wake();
    // The discard also clears the panel flag. That is why the next lines show and hide once more
    // before the workspace changes.
    EXPECT_EQ(takeCalls(), (Calls{"0 hide", "0 discard"})) << "waking drops a hidden panel";
    set(StrellState::listening());
    set(StrellState::idle());
    session.changeWorkspace();
    EXPECT_EQ(takeCalls(), (Calls{"0 show new", "0 hide", "0 discard"})) << "so does another workspace";
}

} // namespace
} // namespace ravlo::shell
