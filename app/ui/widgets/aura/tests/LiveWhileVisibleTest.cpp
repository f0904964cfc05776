/*
 * Checks that animation runs only while the probe above a view reports live, which depends on the
 * window being shown and on the session's screens and activity. Each test builds a window with a
 * probe on its root, moves the clock by whole seconds and reads the frame counts: 30 a second for
 * an orb, 20 for the field. A fake session stands in for the system, and counts that stay put show
 * that a view has stopped.
 */
#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/AuraField.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <session/fake/FakeSessionWatch.h>

#include <QVBoxLayout>

namespace ravlo::ui {
namespace {

using testing::UiTest;

class LiveWhileVisibleTest : public UiTest {};

// A window whose content root carries the probe, with a running orb and field inside.
struct ProbedWindow {
    // A null session leaves the window's visibility alone to decide. The session is passed on as a
    // plain pointer, so the tests declare it before the window and it is destroyed after it.
    explicit ProbedWindow(SessionWatch *session)
    {
        window.resize(300, 200);
        root = new QWidget(&window);
        root->resize(300, 200);
        orb = new AuraOrb(root);
        orb->setOrbSize(38);
        orb->setGeometry(20, 20, 38, 38);
        field = new AuraField(root);
        field->setGeometry(100, 20, 150, 100);
        field->setFrameRate(20);
        // Attached after the orb and field were made, so the probe has to govern views that
        // already exist under its root.
        probe = LiveWhileVisible::attach(root, session);
    }

    QWidget window;
    // The root belongs to the window and the orb and field to the root, as Qt children, so these
    // pointers are valid as long as the window lives.
    QWidget *root;
    AuraOrb *orb;
    AuraField *field;
    LiveWhileVisible *probe;
};

TEST_F(LiveWhileVisibleTest, AProbeWithoutAShownWindowIsNotLiveAndNoProbeMeansLive)
{
    QWidget bare;
    auto *loose = new AuraField(&bare);
    // Views outside any probed root animate freely, so a probe is optional.
    EXPECT_TRUE(LiveWhileVisible::isLive(loose)) << "nothing attached";

    ProbedWindow unshown(nullptr);
    EXPECT_FALSE(unshown.probe->live());
    EXPECT_FALSE(LiveWhileVisible::isLive(unshown.orb));
    EXPECT_EQ(LiveWhileVisible::governing(unshown.field), unshown.probe);
    // Attaching again returns the existing probe, so callers need not check for one first.
    EXPECT_EQ(LiveWhileVisible::attach(unshown.root), unshown.probe) << "one probe per root";

    unshown.window.show();
    advance(0.1);
    EXPECT_TRUE(unshown.probe->live());
    unshown.window.hide();
    advance(0.1);
    EXPECT_FALSE(unshown.probe->live());
}

TEST_F(LiveWhileVisibleTest, TheSessionsScreensAndActivityStopAndRestartTheOrb)
{
    FakeSessionWatch session;
    // Outlives the window: the probe reports its last change while the window goes.
    int changes = 0;
    ProbedWindow shown(&session);
    // Connected before the window is shown, so that first becoming live counts as change one of
    // five.
    QObject::connect(shown.probe, &LiveWhileVisible::liveChanged, [&changes] { ++changes; });
    shown.window.show();
    advance(1.0);
    ASSERT_TRUE(shown.probe->live());
    EXPECT_EQ(shown.orb->frameCount(), 30);
    EXPECT_EQ(shown.field->frameCount(), 20);

    session.setScreensAwake(false);
    advance(1.0);
    EXPECT_FALSE(shown.probe->live());
    EXPECT_EQ(shown.orb->frameCount(), 30) << "asleep: no frames";
    EXPECT_EQ(shown.field->frameCount(), 20);
    // Both views must let go of their timers, not merely skip frames.
    EXPECT_EQ(clock.activeTimerCount(), 0);

    session.setScreensAwake(true);
    advance(1.0);
    // 30 + 30: the count goes on from before the sleep, and the second asleep adds nothing.
    EXPECT_EQ(shown.orb->frameCount(), 60) << "awake again";
    EXPECT_EQ(shown.field->frameCount(), 40);

    session.setSessionActive(false);
    advance(1.0);
    EXPECT_EQ(shown.orb->frameCount(), 60) << "another user in front";
    session.setSessionActive(true);
    advance(1.0);
    EXPECT_EQ(shown.orb->frameCount(), 90);
    EXPECT_EQ(changes, 5) << "live, asleep, awake, inactive, active";
}

TEST_F(LiveWhileVisibleTest, TheNearestProbeDecidesAndAMovedViewFollowsItsNewProbe)
{
    FakeSessionWatch asleep;
    // Put to sleep before the probe is attached, so the probe must take the session's state as it
    // finds it and not wait for a change.
    asleep.setScreensAwake(false);
    ProbedWindow outer(nullptr);
    auto *inner = new QWidget(outer.root);
    inner->setGeometry(0, 120, 300, 80);
    auto *innerOrb = new AuraOrb(inner);
    innerOrb->setGeometry(10, 10, 38, 38);
    LiveWhileVisible::attach(inner, &asleep);
    outer.window.show();
    advance(1.0);
    // Both orbs share one shown window, so only the nearer probe can hold the inner one still.
    EXPECT_EQ(outer.orb->frameCount(), 30);
    EXPECT_EQ(innerOrb->frameCount(), 0) << "its own probe says the screens sleep";

    // Moved out from under the sleeping probe, the orb runs with the outer one.
    innerOrb->setParent(outer.root);
    // Needed because setParent() hides a widget, and a hidden orb would draw no frames under any
    // probe.
    innerOrb->show();
    advance(1.0);
    // All 30 frames come from the second after the move, as the count was 0 before it.
    EXPECT_EQ(innerOrb->frameCount(), 30);
}

} // namespace
} // namespace ravlo::ui
