// The controller's timeline over fake screens, a fake window server (FakeScreens) and fake
// panels, on the ManualClock that also drives the interface's animations.

#include "HUDStateFixture.h"

#include <shell/hud/HUDBridge.h>
#include <shell/hud/HUDController.h>
#include <shell/hud/HUDPlacement.h>
#include <shell/hud/HUDWindow.h>

#include <base/DictationLog.h>
#include <screens/fake/FakeScreens.h>
#include <session/fake/FakeSessionWatch.h>
#include <tasks/Tasks.h>
#include <ui/testing/UiTest.h>

#include "testing/WaitUntil.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

// Keeps in memory what a real window would hold. Alpha and visibility are independent, so a test
// can tell a panel that is ordered in but transparent from one that is ordered out.
class FakePanel final : public HUDWindow {
public:
    FakePanel(quint64 id, QSize fitting) : id_(id), fitting_(fitting) {}

    bool isVisible() const override { return visible_; }
    double alpha() const override { return alpha_; }
    void setAlpha(double alpha) override { alpha_ = alpha; }
    void orderFront() override { visible_ = true; }
    void orderOut() override { visible_ = false; }
    QRect frame() const override { return frame_; }
    void setFrame(const QRect &frame) override
    {
        frame_ = frame;
        // Counts the calls even when the frame is unchanged, so a test can tell that the panel was
        // left alone from it being put back in the same place.
        ++framesSet;
    }
    QSize fittingSize() override { return fitting_; }
    quint64 windowId() const override { return id_; }

    int framesSet = 0;

private:
    quint64 id_;
    QSize fitting_;
    bool visible_ = false;
    double alpha_ = 1.0;
    QRect frame_{0, 0, 320, 46};
};

// Makes FakePanels with the window ids 1, 2, 3 … and the fitting size the test sets.
class FakePanels final : public HUDPanelFactory {
public:
    std::unique_ptr<HUDWindow> makePanel() override
    {
        // Raised before use, so the first panel gets window id 1. Tests name that id to setDraws()
        // to decide which panel counts as not drawn.
        ++made;
        return std::make_unique<FakePanel>(quint64(made), fitting);
    }
    bool reservesTranscriptSpace() const override { return reserves; }
    std::optional<QRect> ownWindowFrame() const override { return ownWindow; }

    int made = 0;
    QSize fitting{300, 60};
    bool reserves = false;
    std::optional<QRect> ownWindow;
};

// Drives the controller directly, without a bridge: tests call show() and hide() themselves, and a
// change of state alone shows nothing. The controller owns the factory, and `panels` only looks
// into it.
class HUDControllerTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Redirected before the controller exists, so that whatever it logs lands in the test's
        // own folder.
        DictationLog::setLocationForTesting(state.folder().filePath("dictation.log"));
        screens.setScreens({first});
        // The middle of the first screen, so by default the pointer decides where the panel goes.
        screens.setPointer(QPoint(640, 400));
        auto factory = std::make_unique<FakePanels>();
        panels = factory.get();
        controller = std::make_unique<HUDController>(*state, clock, screens, std::move(factory));
        connect();
        // The checks are skipped in the idle state, so tests that rely on one need a dictation
        // under way.
        state->setStrellState(StrellState::listening());
    }
    void TearDown() override
    {
        // The order matters: first the controller goes, so it can start no more work, then the
        // work under way finishes, and only then is the log's location given back. Otherwise a
        // late write could miss the test's file.
        controller.reset();
        waitForPools();
        DictationLog::setLocationForTesting(std::nullopt);
        UiTest::TearDown();
    }

    // To be called again by a test that replaces the controller, because the connection ends with
    // the old one.
    void connect()
    {
        QObject::connect(controller.get(), &HUDController::checked,
                         [this](int stamp, bool passed) { checks.emplace_back(stamp, passed); });
    }

    // The cast holds because the factory makes nothing but FakePanels. Null before the first show
    // and after a panel has been thrown away.
    FakePanel *panel() const { return static_cast<FakePanel *>(controller->panel()); }

    // The dictation log's lines without their time stamps, once the detached writes are done.
    QStringList logLines()
    {
        waitForPools();
        QFile file(state.folder().filePath("dictation.log"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ  "));
        for (QString &line : lines) {
            // A line without a proper stamp fails here; the removal below would leave it unchanged
            // without a word.
            EXPECT_TRUE(stamp.match(line).hasMatch()) << line.toStdString();
            line.remove(stamp);
        }
        return lines;
    }

    // Moves the clock by `seconds` and lets the window server's answer come back.
    void advanceAndSettle(double seconds)
    {
        // The three steps follow the path of a check: the clock makes its timer due, the pool
        // works out the answer, and the event loop brings it back to the controller.
        advance(seconds);
        waitForPools();
        settle();
    }

    testing::HUDState state{clock};
    FakeScreens screens;
    // The usable area ends 40 above the screen's bottom edge. Expected frames are computed from
    // `available`, so placing by the full screen would fail.
    const DisplayScreen first =
        FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760));
    const DisplayScreen second = FakeScreens::screen(QStringLiteral("DP-2"), QRect(1280, 0, 1920, 1080));
    FakePanels *panels = nullptr;
    std::unique_ptr<HUDController> controller;
    std::vector<std::pair<int, bool>> checks;
};

TEST_F(HUDControllerTest, ShowFadesInFromZeroAndHideFadesOutThenOrdersOut)
{
    // The size assumed until a panel's content has been measured.
    EXPECT_EQ(controller->lastGoodSize(), QSize(260, 46));
    controller->show(true);
    ASSERT_NE(panel(), nullptr);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 0.0) << "ordered in at alpha 0";
    EXPECT_EQ(controller->shown(), 1);
    EXPECT_EQ(controller->lastGoodSize(), QSize(300, 60)) << "the content's fitting size";
    // The band is 60 high, the whole panel, because this factory reserves no space for a
    // transcript.
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(300, 60), 60, std::nullopt));
    EXPECT_EQ(controller->anchor(), first.id);
    EXPECT_TRUE(controller->isFollowing());

    advance(0.07);
    const double midway = panel()->alpha();
    EXPECT_GT(midway, 0.0);
    EXPECT_LT(midway, 1.0);
    // 0.07 + 0.08 s: the fade-in is over after 0.15 s at the latest.
    advance(0.08);
    EXPECT_EQ(panel()->alpha(), 1.0);

    // Already fully up, the next show (listening → speaking) fades in from 0 once more.
    controller->show(false);
    EXPECT_EQ(panel()->alpha(), 0.0);
    EXPECT_EQ(controller->shown(), 2);
    advance(0.2);
    EXPECT_EQ(panel()->alpha(), 1.0);

    // The second show is now 0.4 s old, past the 0.35 s at which its check falls due, so the hide
    // below does not cut a check short.
    advanceAndSettle(0.2); // the checks are done
    controller->hide();
    EXPECT_FALSE(controller->isFollowing());
    advance(0.09);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_GT(panel()->alpha(), 0.0);
    EXPECT_LT(panel()->alpha(), 1.0);
    // 0.25 s after the hide. The panel was still visible at 0.09 s, so it is ordered out by the
    // end of the fade and not at its start.
    advance(0.16);
    EXPECT_FALSE(panel()->isVisible()) << "ordered out at the end of the fade";
    EXPECT_EQ(panel()->alpha(), 0.0);
    EXPECT_EQ(panels->made, 1);
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("hud display=1 of 1 by=pointer pointer=1")})
        << "only the new dictation writes its screen";
}

TEST_F(HUDControllerTest, AShowDuringTheFadeOutKeepsThePanelUpAtFullAlpha)
{
    controller->show(true);
    advanceAndSettle(0.5);
    controller->hide();
    // Stops partway through the fade-out, so the next show meets a panel that is still up but
    // already losing alpha.
    advance(0.09);
    controller->show(false);
    advanceAndSettle(0.5);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 1.0);
    EXPECT_TRUE(controller->isFollowing());
    // Gives the end of the first fade-out ample time to arrive late, in case it was still pending.
    advance(1.0);
    EXPECT_TRUE(panel()->isVisible()) << "the overtaken hide never orders it out";
}

TEST_F(HUDControllerTest, WithShowHUDOffNothingShowsAndIdleStillHides)
{
    state.setShowHUD(false);
    controller->show(true);
    // With the setting off, the controller returns before it makes a panel, so neither the factory
    // nor the counter is touched.
    EXPECT_EQ(controller->panel(), nullptr);
    EXPECT_EQ(panels->made, 0);
    EXPECT_EQ(controller->shown(), 0);

    state.setShowHUD(true);
    controller->show(true);
    advanceAndSettle(0.5);
    state.setShowHUD(false);
    controller->show(false);
    EXPECT_EQ(controller->shown(), 1) << "a show with the setting off does nothing";
    controller->hide();
    advance(0.3);
    EXPECT_FALSE(panel()->isVisible()) << "the HUD that was up fades out";
}

TEST_F(HUDControllerTest, APanelOlderThanSixHoursIsMadeAgainOnlyWhenHidden)
{
    controller->show(true);
    advanceAndSettle(0.5);
    // One second past the limit, while the panel is visible; the show that follows must not swap
    // it under the user's eyes.
    clock.advance(std::chrono::hours(6) + std::chrono::seconds(1));
    controller->show(false);
    EXPECT_EQ(panels->made, 1) << "a visible panel is kept, however old";
    advanceAndSettle(0.5);
    controller->hide();
    advance(0.5);
    // The same old panel, now hidden, is the case in which replacing it goes unnoticed.
    controller->show(true);
    EXPECT_EQ(panels->made, 2) << "a hidden one past 6 hours is made again";
    EXPECT_EQ(panel()->windowId(), 2u);

    advanceAndSettle(0.5);
    controller->hide();
    advance(0.5);
    // The age counts from the second panel's making, so about five hours have passed for it,
    // although the controller has been running for over eleven.
    clock.advance(std::chrono::hours(5));
    controller->show(true);
    EXPECT_EQ(panels->made, 2) << "younger than 6 hours: kept";
}

TEST_F(HUDControllerTest, AFailedCheckLogsItsLineAndMakesThePanelAgainWithoutAFadeOrACheck)
{
    // Only window 1 is reported as not drawn. The replacement gets id 2 and is not affected.
    screens.setDraws(1, false);
    controller->show(true);
    advance(0.34);
    EXPECT_EQ(screens.drawsAsked(), 0);
    // 0.34 + 0.01 = 0.35 s after the show, when the check falls due; a moment earlier the window
    // server had not been asked.
    advanceAndSettle(0.01);
    ASSERT_TRUE(waitUntil([&] { return !checks.empty(); }));
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{1, false}}));
    EXPECT_EQ(controller->failedInARow(), 1);
    // The failed check itself makes the second panel and shows it, without another call to show().
    // That is why it appears at full alpha at once.
    EXPECT_EQ(panels->made, 2);
    EXPECT_TRUE(panel()->isVisible());
    EXPECT_EQ(panel()->alpha(), 1.0) << "no fade";
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(300, 60), 60, std::nullopt));
    EXPECT_EQ(logLines(), (QStringList{QStringLiteral("hud display=1 of 1 by=pointer pointer=1"),
                                       QStringLiteral("hud did not appear (not drawn); made again, 1 in a row, "
                                                      "panel 0s old, 1 display(s)")}));
    advanceAndSettle(2.0);
    EXPECT_EQ(screens.drawsAsked(), 1) << "the new panel is not checked";

    // The next show that finds the panel hidden makes it again; its check passes.
    controller->hide();
    advance(0.5);
    controller->show(true);
    EXPECT_EQ(panels->made, 3);
    advanceAndSettle(0.35);
    ASSERT_TRUE(waitUntil([&] { return checks.size() == 2; }));
    EXPECT_EQ(checks.back(), std::make_pair(2, true));
    // The passed check ends the run of failures. While the count stood at 1, the show above
    // replaced a hidden panel only seconds old; at 0 the next one keeps it.
    EXPECT_EQ(controller->failedInARow(), 0);
    controller->hide();
    advance(0.5);
    controller->show(true);
    EXPECT_EQ(panels->made, 3) << "after a passed check the panel is kept";
}

// On a busy machine the check's timer can fire before the fade-in's last frame: the check
// waits for the fade to end instead of failing on its alpha. Here the controller's clock runs
// ahead of the interface clock that drives the fade.
TEST_F(HUDControllerTest, ACheckDueDuringTheFadeInWaitsForItsEnd)
{
    // Separate from the fixture's clock: advancing this one makes the check due, while the fade
    // waits for the other.
    ManualClock ahead;
    auto factory = std::make_unique<FakePanels>();
    // The test reads its counts through this pointer. The next line destroys the fixture's
    // controller, and with it the factory `panels` points to.
    FakePanels *made = factory.get();
    controller = std::make_unique<HUDController>(*state, ahead, screens, std::move(factory));
    connect();
    controller->show(true);
    ahead.advance(std::chrono::milliseconds(400)); // the check is due; the fade has not moved
    waitForPools();
    settle();
    // The timer has fired but alpha is still below 1, so the window server is not asked yet and no
    // verdict is given.
    EXPECT_EQ(screens.drawsAsked(), 0);
    EXPECT_TRUE(checks.empty());

    advanceAndSettle(0.2); // the fade ends, then the check is made
    ASSERT_TRUE(waitUntil([&] { return !checks.empty(); }));
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(made->made, 1);

    // A hide during the fade takes the waiting check with it.
    controller->hide();
    advanceAndSettle(0.5);
    controller->show(true);
    // Makes the second show's check due in mid-fade again, so that it is waiting when the hide
    // arrives.
    ahead.advance(std::chrono::milliseconds(400));
    controller->hide();
    advanceAndSettle(0.5);
    EXPECT_EQ(checks.size(), 1u);
    // Still the one question from the first show: the waiting check was dropped before it asked
    // anything.
    EXPECT_EQ(screens.drawsAsked(), 1);
}

// The window server's answer comes back after a hide began: the HUD going away is not judged.
TEST_F(HUDControllerTest, ACheckAnsweredAfterAHideJudgesNothing)
{
    screens.setDraws(1, false);
    controller->show(true);
    // The event loop is not run here, so the negative answer is still on its way when the hide
    // begins.
    clock.advance(std::chrono::milliseconds(350)); // the check is asked; its answer waits for the event loop
    controller->hide();
    advanceAndSettle(0.5);
    EXPECT_TRUE(checks.empty());
    // Counting this answer as a failure would make a new panel and put the HUD back up after the
    // dictation had ended.
    EXPECT_EQ(controller->failedInARow(), 0);
    EXPECT_EQ(panels->made, 1);
    EXPECT_FALSE(panel()->isVisible());
}

TEST_F(HUDControllerTest, AStaleStampOrTheIdleStateStopsTheCheck)
{
    controller->show(true);
    advance(0.2);
    controller->show(false);
    // At 0.4 s the first show's check, due at 0.35 s, has come up and found stamp 2 in place of
    // its own. The second show's check is due at 0.55 s.
    advanceAndSettle(0.2); // the first check is due: a newer show came
    EXPECT_EQ(screens.drawsAsked(), 0);
    advanceAndSettle(0.2);
    ASSERT_TRUE(waitUntil([&] { return !checks.empty(); }));
    EXPECT_EQ(checks, (std::vector<std::pair<int, bool>>{{2, true}}));

    controller->show(false);
    // Sets the state without calling hide(), so it is the idle state alone that stops the check.
    state->setStrellState(StrellState::idle());
    advanceAndSettle(0.5);
    EXPECT_EQ(screens.drawsAsked(), 1) << "idle: no check";
    EXPECT_EQ(checks.size(), 1u);
}

TEST_F(HUDControllerTest, TheTickFollowsThePointerOnlyToAnotherDisplay)
{
    screens.setScreens({first, second});
    controller->show(true);
    advanceAndSettle(0.5);
    const int placed = panel()->framesSet;
    const QRect onFirst = panel()->frame();

    screens.setPointer(QPoint(100, 100)); // the same display
    // Four times the 0.25 s that is enough further down to notice a move, so the ticks had their
    // chance and chose not to place the panel.
    advance(1.0);
    EXPECT_EQ(panel()->framesSet, placed);
    EXPECT_EQ(panel()->frame(), onFirst);

    screens.setPointer(QPoint(2000, 500));
    advance(0.25);
    EXPECT_EQ(controller->anchor(), second.id);
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(second.available, QSize(300, 60), 60, std::nullopt));

    controller->hide();
    advance(0.5);
    // Back on the first display: a tick that was still running would move the anchor there, so an
    // unchanged anchor shows that it stopped.
    screens.setPointer(QPoint(100, 100));
    advance(1.0);
    EXPECT_EQ(controller->anchor(), second.id) << "no tick while hidden";
}

TEST_F(HUDControllerTest, AVanishedAnchorIsDroppedAndTheNextPlacementChoosesAgain)
{
    screens.setScreens({first, second});
    screens.setPointer(QPoint(2000, 500));
    controller->show(true);
    advanceAndSettle(0.5);
    EXPECT_EQ(controller->anchor(), second.id);

    // The pointer moves first, so that once the second screen is gone the new choice falls on the
    // screen that remains.
    screens.setPointer(QPoint(640, 400));
    screens.setScreens({first});
    controller->screensChanged();
    EXPECT_EQ(controller->anchor(), first.id) << "the visible panel is placed on a screen chosen again";
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(300, 60), 60, std::nullopt));
    EXPECT_EQ(panels->made, 1);

    controller->hide();
    advance(0.5);
    // The anchor's screen disappears while the panel is hidden. Nothing has to be placed, so no
    // new anchor is chosen until the next show.
    screens.setScreens({second});
    controller->screensChanged();
    EXPECT_EQ(controller->panel(), nullptr) << "a hidden panel is thrown away";
    EXPECT_EQ(controller->anchor(), std::nullopt);
    advance(0.4); // the second look finds the same
    EXPECT_EQ(controller->anchor(), std::nullopt);
}

// With the pointer on no screen the caret and the front window are read off the GUI thread
// (here there is nobody to ask): the panel stands on the pointer's fallback meanwhile, and the
// answer, logged once, anchors it.
TEST_F(HUDControllerTest, WithThePointerOffEveryScreenTheChoiceComesLaterAndIsLoggedOnce)
{
    screens.setScreens({first, second});
    screens.setPointer(QPoint(-5000, -5000));
    controller->show(true);
    // Read straight after show(), before any answer from the pool can have arrived: the panel does
    // not wait for it.
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(300, 60), 60, std::nullopt));
    advanceAndSettle(0.5);
    EXPECT_EQ(controller->anchor(), first.id);
    // One line for one dictation, although the panel was placed before the decision came in.
    // by=first says that neither the pointer nor a window settled it.
    EXPECT_EQ(logLines(), QStringList{QStringLiteral("hud display=1 of 2 by=first pointer=none")});
    EXPECT_EQ(HUDController::lastDecision(), QStringLiteral("hud display=1 of 2 by=first pointer=none"));
}

TEST_F(HUDControllerTest, OwnWindowAndReserveShapeThePlacement)
{
    panels->reserves = true;
    panels->fitting = QSize(516, 480);
    panels->ownWindow = QRect(400, 620, 480, 30);
    controller->show(true);
    // Without preview text only the 102 reserved at the bottom count as occupied, although the
    // panel is 480 high.
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(516, 480), 102, panels->ownWindow));
    state->setLivePreview(QStringLiteral("hello"), 0);
    controller->reposition();
    // Once there is text, the whole height of 480 must keep clear of the application's own window.
    EXPECT_EQ(panel()->frame(), *HUDPlacement::frame(first.available, QSize(516, 480), 480, panels->ownWindow));

    panels->fitting = QSize(5000, 46); // not plausible: the last good size stays
    controller->reposition();
    EXPECT_EQ(controller->lastGoodSize(), QSize(516, 480));
}

// Waking and another workspace drop a hidden panel, through the bridge, and leave a shown one.
TEST_F(HUDControllerTest, WakeOrWorkspaceChangeDropsOnlyAHiddenPanel)
{
    FakeSessionWatch session;
    auto factory = std::make_unique<FakePanels>();
    FakePanels *made = factory.get();
    // The state is already listening from SetUp(), so the bridge's constructor shows a panel
    // straight away. This controller is a second one beside the fixture's, with its own factory.
    HUDBridge bridge(*state, clock, std::make_unique<HUDController>(*state, clock, screens, std::move(factory)),
                     screens, session);
    auto &own = static_cast<HUDController &>(bridge.controller());
    ASSERT_NE(own.panel(), nullptr) << "listening at start shows";
    advanceAndSettle(0.5);
    session.wake();
    session.changeWorkspace();
    EXPECT_NE(own.panel(), nullptr);
    EXPECT_EQ(made->made, 1);

    state->setStrellState(StrellState::idle());
    advance(0.5);
    // Guards the next step: waking drops only a hidden panel, so the fade has to be over first.
    ASSERT_FALSE(own.panel()->isVisible());
    session.wake();
    EXPECT_EQ(own.panel(), nullptr);
    state->setStrellState(StrellState::listening());
    EXPECT_EQ(made->made, 2) << "the next show makes a fresh panel";
    state->setStrellState(StrellState::idle());
    advance(0.5);
    session.changeWorkspace();
    EXPECT_EQ(own.panel(), nullptr);
    // Lets the work started by the bridge's controller finish before the locals it was started
    // from are destroyed.
    waitForPools();
}

} // namespace
} // namespace ravlo::shell
