// The probe against a real X server with a window manager (Xvfb and openbox under
// scripts/test): an orb in a shown window animates; minimising the window or hiding it stops
// the orb, and showing it again restarts it. The frames come from a ManualClock, so the test
// moves time itself; only the window manager's answers are waited for.

#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <QWindow>

namespace ravlo::ui {
namespace {

// The interface tests' fixture with its application on the X display instead of offscreen.
class AuraX11Test : public testing::UiTest {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        UiTest::SetUp();
    }
};

TEST_F(AuraX11Test, MinimisingOrHidingTheWindowStopsTheOrbAndShowingRestartsIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));

    QWidget window;
    window.resize(240, 160);
    auto *orb = new AuraOrb(&window);
    orb->setOrbSize(38);
    orb->setGeometry(100, 60, 38, 38);
    LiveWhileVisible *probe = LiveWhileVisible::attach(&window);
    // Qt hears that the server unmapped the window a little after it hid or minimised it; the
    // test waits for that, so that the news cannot arrive after the window is shown again.
    const auto unmapped = [&window] { return window.windowHandle() && !window.windowHandle()->isExposed(); };
    EXPECT_FALSE(probe->live()) << "no window on screen yet";

    window.show();
    ASSERT_TRUE(waitUntil([&] { return probe->live(); })) << "the mapped window is exposed";
    const long long start = orb->frameCount();
    advance(1.0);
    EXPECT_EQ(orb->frameCount() - start, 30);

    window.showMinimized();
    ASSERT_TRUE(waitUntil([&] { return window.isMinimized() && !probe->live() && unmapped(); }));
    const long long minimised = orb->frameCount();
    advance(1.0);
    EXPECT_EQ(orb->frameCount(), minimised) << "a minimised window's orb stops";
    EXPECT_FALSE(orb->isAnimating());

    window.showNormal();
    ASSERT_TRUE(waitUntil([&] { return !window.isMinimized() && probe->live(); }));
    const long long restored = orb->frameCount();
    advance(1.0);
    EXPECT_EQ(orb->frameCount() - restored, 30) << "restored, it runs again";

    window.hide();
    ASSERT_TRUE(waitUntil([&] { return !probe->live() && unmapped(); }));
    const long long hidden = orb->frameCount();
    advance(1.0);
    EXPECT_EQ(orb->frameCount(), hidden) << "a hidden window's orb stops";

    window.show();
    ASSERT_TRUE(waitUntil([&] { return probe->live(); }));
    const long long shown = orb->frameCount();
    advance(1.0);
    EXPECT_EQ(orb->frameCount() - shown, 30);
}

} // namespace
} // namespace ravlo::ui
