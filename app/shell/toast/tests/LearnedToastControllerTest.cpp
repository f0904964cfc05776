// The toast's timeline on the manual clock: when it shows, how long it stays, what the pointer
// and Undo do to it, how a second toast replaces the first, and what journey mode records.

#include <shell/toast/DarkPillButton.h>
#include <shell/toast/LearnedToastController.h>
#include <shell/toast/LearnedToastView.h>
#include <shell/toast/ToastPanel.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/ThemeMode.h>

#include <QCursor>
#include <QScreen>

#include <utility>
#include <vector>

namespace ravlo::shell {
namespace {

using namespace std::chrono_literals;

// These tests drive the controller through its public calls on the fixture's manual clock: a test
// shows a toast, moves time with advance() and reads the outcome from panel(), view() and
// dismissalDue(). Pairs sent by undoRequested collect in `undone`. Nothing waits in real time, so
// checks can sit a few hundredths of a second either side of a deadline.
class LearnedToastControllerTest : public ui::testing::UiTest {
protected:
    // Journey mode is a static setting shared by all controllers, so it is forced off before one
    // is built; otherwise the command line would decide it.
    void SetUp() override
    {
        UiTest::SetUp();
        LearnedToastController::setJourneyModeForTesting(false);
        // The toast goes to the screen that holds the pointer. Putting the pointer on the primary
        // screen lets the placement test compare against that screen's usable area.
        QCursor::setPos(QGuiApplication::primaryScreen()->geometry().center());
        toast = std::make_unique<LearnedToastController>(clock);
        // The lambda writes to `undone`, which is declared after `toast` and so is destroyed
        // before it. TearDown() destroys the controller earlier still, so no signal can reach a
        // vector that is gone.
        QObject::connect(toast.get(), &LearnedToastController::undoRequested,
                         [this](const QString &heard, const QString &meant) { undone.emplace_back(heard, meant); });
    }
    void TearDown() override
    {
        // The controller was built on the fixture's clock, so it goes before the base class tears
        // down.
        toast.reset();
        // An empty value hands the decision back to the program's arguments. Without this the
        // forced mode would outlive the fixture and carry over into later tests.
        LearnedToastController::setJourneyModeForTesting(std::nullopt);
        UiTest::TearDown();
    }

    // The panel is null until the first toast, hence the test before isVisible(). This stays true
    // during a fade-out, so tests that look for the moment of dismissal ask isFading() instead.
    bool onScreen() const { return toast->panel() && toast->panel()->isVisible(); }
    // Seconds until the pending dismissal; none when none is pending.
    std::optional<double> dismissalIn() const
    {
        // Time left, not time elapsed: one second after a show the result is 5.0. Tests compare it
        // without a tolerance.
        const std::optional<Clock::Instant> due = toast->dismissalDue();
        if (!due)
            return std::nullopt;
        return Clock::seconds(*due - clock.now());
    }

    std::unique_ptr<LearnedToastController> toast;
    std::vector<std::pair<QString, QString>> undone;
};

TEST_F(LearnedToastControllerTest, AToastFadesInAndIsDismissedAfterSixSeconds)
{
    EXPECT_EQ(toast->panel(), nullptr) << "no panel before the first toast";
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    ASSERT_TRUE(onScreen());
    ToastPanel *panel = toast->panel();
    EXPECT_EQ(panel->windowOpacity(), 0.0) << "it starts transparent";
    EXPECT_EQ(dismissalIn(), 6.0);
    EXPECT_EQ(panel->content(), toast->view());
    EXPECT_EQ(panel->size(), toast->view()->sizeHint());

    // Half of the 0.16 s fade, so the opacity must lie strictly between its two ends.
    advance(0.08);
    EXPECT_GT(panel->windowOpacity(), 0.0);
    EXPECT_LT(panel->windowOpacity(), 1.0);
    advance(0.1);
    EXPECT_EQ(panel->windowOpacity(), 1.0) << "faded in after 0.16 s";
    EXPECT_TRUE(toast->view()->isShown()) << "the view springs in as the panel appears";

    advance(5.8); // 5.98 s
    EXPECT_TRUE(onScreen());
    EXPECT_FALSE(panel->isFading());
    advance(0.04); // 6.02 s
    EXPECT_TRUE(panel->isFading()) << "dismissed at 6 s";
    EXPECT_EQ(dismissalIn(), std::nullopt);
    advance(0.2);
    EXPECT_FALSE(onScreen()) << "ordered out once faded";
    EXPECT_EQ(panel->windowOpacity(), 0.0);
    EXPECT_EQ(toast->panel(), panel) << "the panel stays for the next toast";
    EXPECT_EQ(clock.activeTimerCount(), 0) << "nothing is left running";
}

TEST_F(LearnedToastControllerTest, ThePointerOverTheToastKeepsItAndLeavingItHidesItTwoAndAHalfSecondsLater)
{
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    advance(1.0);
    LearnedToastView *view = toast->view();

    ui::testing::pointerEnter(*view);
    EXPECT_EQ(dismissalIn(), std::nullopt);
    // Twenty times the usual six seconds, so a dismissal that was merely postponed would show up
    // here.
    advance(120.0);
    EXPECT_TRUE(onScreen()) << "kept for as long as the pointer is over it";

    ui::testing::pointerLeave(*view);
    // Leaving starts a fresh 2.5 s and does not resume the earlier countdown, which had 5 s left
    // when the pointer came.
    EXPECT_EQ(dismissalIn(), 2.5);
    advance(2.0);
    ui::testing::pointerEnter(*view);
    EXPECT_EQ(dismissalIn(), std::nullopt) << "coming back cancels the dismissal";
    advance(30.0);
    EXPECT_TRUE(onScreen());

    ui::testing::pointerLeave(*view);
    // The pointer came back with 0.5 s left, yet leaving again grants the full 2.5 s: still there
    // at 2.45 s, fading at 2.55 s.
    advance(2.45);
    EXPECT_FALSE(toast->panel()->isFading());
    advance(0.1);
    EXPECT_TRUE(toast->panel()->isFading());
    advance(0.2);
    EXPECT_FALSE(onScreen());
}

TEST_F(LearnedToastControllerTest, ASecondToastReplacesTheFirstInTheSamePanelAndStartsAgain)
{
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    advance(4.0);
    ToastPanel *panel = toast->panel();
    // A QPointer turns null when its object is deleted, so the test can ask about the first view
    // later without touching freed memory.
    QPointer<LearnedToastView> first = toast->view();
    ASSERT_FALSE(first->isAppearing());

    toast->show(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), true);
    EXPECT_EQ(toast->panel(), panel);
    LearnedToastView *second = toast->view();
    ASSERT_NE(second, first.data());
    EXPECT_EQ(second->heard(), QStringLiteral("kubernetis"));
    EXPECT_EQ(second->meant(), QStringLiteral("Kubernetes"));
    EXPECT_TRUE(second->noted());
    EXPECT_EQ(panel->content(), second);
    EXPECT_EQ(panel->size(), second->sizeHint());
    EXPECT_TRUE(second->isAppearing()) << "the new view springs in again";
    EXPECT_EQ(second->appearProgress(), 0.0);
    EXPECT_EQ(panel->windowOpacity(), 0.0) << "and the panel fades in again";
    EXPECT_EQ(dismissalIn(), 6.0) << "the six seconds start again";
    // deleteLater() takes effect when its event is delivered. No event loop runs here, so the
    // pending deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()) << "the first view is gone";

    // The first toast would have gone at 6 s. Being on screen at 9.9 s shows that its dismissal
    // was dropped and that the second one counts from 4 s.
    advance(5.9); // 9.9 s after the first show
    EXPECT_TRUE(onScreen());
    advance(0.2); // dismissed at 10 s
    advance(0.2); // and faded out
    EXPECT_FALSE(onScreen());
}

TEST_F(LearnedToastControllerTest, AToastShownWhileThePreviousOneFadesOutStaysOnScreen)
{
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    // 0.05 s into the fade-out, while the panel is still visible.
    advance(6.05);
    ASSERT_TRUE(toast->panel()->isFading());
    toast->show(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), false);
    // Long enough for the interrupted fade-out to have ended and for the new fade-in to finish, so
    // a leftover hide would have struck by now.
    advance(1.0);
    EXPECT_TRUE(onScreen()) << "the earlier fade-out does not take the new toast away";
    EXPECT_EQ(toast->panel()->windowOpacity(), 1.0);
    EXPECT_EQ(dismissalIn(), 5.0);
}

TEST_F(LearnedToastControllerTest, EmptyWordsShowNothingAndRecordNothing)
{
    // With journey mode off the record is empty whatever is shown, so the check on shown() below
    // would prove nothing.
    LearnedToastController::setJourneyModeForTesting(true);
    const std::pair<QString, QString> pairs[] = {
        {QString(), QStringLiteral("RAVLO")}, {QStringLiteral("ravlo"), QString()}, {QString(), QString()}};
    for (const auto &[heard, meant] : pairs) {
        toast->show(heard, meant, false);
        toast->show(heard, meant, true);
    }
    EXPECT_EQ(toast->panel(), nullptr);
    EXPECT_TRUE(LearnedToastController::shown().empty());
    EXPECT_EQ(dismissalIn(), std::nullopt);

    // Nor do they disturb a toast on screen.
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    advance(2.0);
    LearnedToastView *view = toast->view();
    toast->show(QString(), QStringLiteral("RAVLO"), false);
    EXPECT_EQ(toast->view(), view);
    // Two of the six seconds are used up. A value of 6.0 would mean that the ignored call had
    // restarted the countdown.
    EXPECT_EQ(dismissalIn(), 4.0);
}

TEST_F(LearnedToastControllerTest, UndoHidesAtOnceAndAsksOnceToForgetThePair)
{
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    advance(1.0);
    DarkPillButton *undo = toast->view()->undoButton();
    ASSERT_NE(undo, nullptr);

    ui::testing::click(*undo);
    ASSERT_EQ(undone.size(), 1u);
    EXPECT_EQ(undone[0], std::pair(QStringLiteral("ravlo"), QStringLiteral("RAVLO")));
    // No time has passed since the click, so the fade has to start within the click itself.
    EXPECT_TRUE(toast->panel()->isFading()) << "hiding at once";
    EXPECT_EQ(dismissalIn(), std::nullopt);

    advance(0.05);
    // The button can still be clicked while the panel fades, so the request has to be limited to
    // one per toast; hiding alone would not prevent a second one.
    ui::testing::click(*undo); // a second click while it fades out
    EXPECT_EQ(undone.size(), 1u);
    advance(0.2);
    EXPECT_FALSE(onScreen());
    // Passes the moment at which the toast would have been dismissed without Undo, to show that
    // nothing more happens then.
    advance(10.0);
    EXPECT_FALSE(onScreen());
    EXPECT_EQ(undone.size(), 1u);

    // The next toast has an Undo of its own.
    toast->show(QStringLiteral("grafanna"), QStringLiteral("Grafana"), false);
    advance(1.0);
    ui::testing::click(*toast->view()->undoButton());
    ASSERT_EQ(undone.size(), 2u);
    EXPECT_EQ(undone[1], std::pair(QStringLiteral("grafanna"), QStringLiteral("Grafana")));
}

TEST_F(LearnedToastControllerTest, JourneyModeRecordsEveryPairShownWithItsTimeAndOtherwiseNothing)
{
    // This toast must stay out of the record even after the mode is switched on, which is why
    // `expected` below holds two entries and not three.
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    EXPECT_TRUE(LearnedToastController::shown().empty()) << "not in journey mode";

    LearnedToastController::setJourneyModeForTesting(true);
    // The manual clock stands still between this reading and the show, so the recorded time can be
    // compared for equality.
    const Clock::WallTime first = clock.wallNow();
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    advance(3.0); // still visible when the next comes
    const Clock::WallTime second = clock.wallNow();
    toast->show(QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), true);
    const std::vector<LearnedToastController::Shown> expected{
        {QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false, first},
        {QStringLiteral("kubernetis"), QStringLiteral("Kubernetes"), true, second},
    };
    EXPECT_EQ(LearnedToastController::shown(), expected);

    LearnedToastController::setJourneyModeForTesting(false);
    EXPECT_TRUE(LearnedToastController::shown().empty());
    toast->show(QStringLiteral("grafanna"), QStringLiteral("Grafana"), false);
    EXPECT_TRUE(LearnedToastController::shown().empty());
    // A precondition of the last check: with that argument on the command line, the empty setting
    // would turn journey mode on.
    EXPECT_FALSE(QCoreApplication::arguments().contains(QStringLiteral("--rv-journey")));
    LearnedToastController::setJourneyModeForTesting(std::nullopt);
    EXPECT_FALSE(LearnedToastController::journeyMode()) << "the arguments decide: no --rv-journey here";
}

TEST_F(LearnedToastControllerTest, ThePanelFloatsAboveTheBottomOfThePointersScreenWithoutTakingFocus)
{
    toast->show(QStringLiteral("ravlo"), QStringLiteral("RAVLO"), false);
    ToastPanel *panel = toast->panel();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(panel->pos(), ToastPanel::originOn(visible, panel->size()));

    const Qt::WindowFlags flags = panel->windowFlags();
    for (const Qt::WindowType flag : {Qt::Tool, Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus,
                                      Qt::WindowStaysOnTopHint, Qt::NoDropShadowWindowHint})
        EXPECT_TRUE(flags.testFlag(flag)) << std::hex << flag;
    EXPECT_TRUE(panel->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(panel->testAttribute(Qt::WA_AlwaysShowToolTips)) << "the Undo help shows in a window never active";
    EXPECT_EQ(panel->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(toast->view()->undoButton()->focusPolicy(), Qt::NoFocus);
    // findChildren() searches the whole tree below the panel, so a nested widget that takes focus
    // on a click is caught too.
    for (const QWidget *child : panel->findChildren<QWidget *>())
        EXPECT_FALSE(child->focusPolicy() & Qt::ClickFocus) << child->metaObject()->className();

    // The system is set to light first, so a dark result has to come from the toast's own
    // appearance and not from the system's.
    ui::ThemeMode::setSystemDark(false);
    EXPECT_TRUE(ui::ThemeMode::isDark(toast->view()->undoButton())) << "always in the night appearance";
}

TEST(ToastPanelTest, ItsBottomEdgeSits110PointsAboveTheUsableAreasBottomCentredAcross)
{
    struct Case {
        QRect visible;
        QSize size;
        QPoint origin;
    };
    // x is the area's left plus half the spare width, y its bottom less 110 less the height. First
    // case: (1280 - 300) / 2 = 490 and 800 - 110 - 116 = 574. The second has the same bottom, 27 +
    // 773, and an x of 489.5 that rounds to 490. The last two have areas that do not start at x 0,
    // one of them negative: -1024 + (1024 - 200) / 2 = -612.
    const Case cases[] = {
        {{0, 0, 1280, 800}, {300, 116}, {490, 574}},
        {{0, 27, 1280, 773}, {301, 116}, {490, 574}}, // a bar at the top; half a point rounds away
        {{1280, 100, 1920, 1080}, {400, 120}, {2040, 950}},
        {{-1024, 0, 1024, 768}, {200, 100}, {-612, 558}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ToastPanel::originOn(c.visible, c.size), c.origin);
    }
}

} // namespace
} // namespace ravlo::shell
