// The screen choice and the window-server check on a real X display (Xvfb and openbox under
// scripts/test), through the X11 screens backend.

#include <shell/hud/HudScreens.h>

#include <screens/linux/X11Screens.h>
#include <testing/RequireService.h>
#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

// Fixture for a running X server. The screens member is built with the fixture, before SetUp()
// runs, so its constructor cannot count on the application existing.
class HudScreensX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        // Qt picks its platform plugin when the application object is built, so the variable must
        // be set first; the assertion below catches an application already running on another
        // platform.
        qputenv("QT_QPA_PLATFORM", "xcb");
        ui::testing::uiApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    // Turns the asynchronous answer into a plain bool, so that a test can poll it inside its own
    // waitUntil().
    bool draws(const QWindow *window)
    {
        QFuture<bool> answer = HudScreens::windowServerDraws(screens, window);
        EXPECT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        return answer.result();
    }

    X11Screens screens;
};

TEST_F(HudScreensX11Test, TheWindowServerDrawsAMappedPanelAndNotAnUnmappedOne)
{
    QWidget panel(nullptr,
                  Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
    panel.setAttribute(Qt::WA_ShowWithoutActivating);
    panel.setGeometry(200, 600, 260, 46);
    panel.show();
    // The native window exists only once show() has created it; before that windowHandle() is
    // null.
    QWindow *window = panel.windowHandle();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitUntil([&] { return draws(window); })) << "shown";

    // Qt sends the property change when it next flushes its connection; sync() does so now.
    panel.setWindowOpacity(0.4);
    QGuiApplication::sync();
    EXPECT_TRUE(waitUntil([&] { return !draws(window); })) << "mostly transparent";
    panel.setWindowOpacity(1.0);
    QGuiApplication::sync();
    EXPECT_TRUE(waitUntil([&] { return draws(window); })) << "opaque again";

    panel.hide();
    QGuiApplication::sync();
    EXPECT_TRUE(waitUntil([&] { return !draws(window); })) << "hidden";
    // The window server does not draw the hidden window, yet problems() is also told that the
    // panel is not visible and must leave "not drawn" out.
    EXPECT_FALSE(HudScreens::problems(panel.isVisible(), panel.windowOpacity(), draws(window),
                                      QRectF(panel.frameGeometry()), HudScreens::framesOf(screens.screens()))
                     .contains(QStringLiteral("not drawn")))
        << "a hidden panel is not ordered in, never not drawn";
}

TEST_F(HudScreensX11Test, ThePointersScreenIsChosenAndDescribed)
{
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    QCursor::setPos(primary.center());
    // The X server moves the pointer in its own time, so the choice is asked for only once the
    // backend reports the new position.
    ASSERT_TRUE(waitUntil([&] { return screens.pointer() == primary.center(); }));
    QObject context;
    QFuture<HudScreens::Choice> choice = HudScreens::screenBeingTypedInto(screens, nullptr, nullptr, &context);
    ASSERT_TRUE(choice.isFinished());
    ASSERT_TRUE(choice.result().screen.has_value());
    EXPECT_EQ(choice.result().screen->geometry, primary);
    EXPECT_EQ(choice.result().screen->id, Screens::displayIdOf(QGuiApplication::primaryScreen()->name()));
    // "1 of 1" holds only on a display with a single screen.
    EXPECT_EQ(HudScreens::lastDecision(), QStringLiteral("hud display=1 of 1 by=pointer pointer=1"));
}

} // namespace
} // namespace ravlo::shell
