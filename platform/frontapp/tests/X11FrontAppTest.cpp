// The X11 front-application backend against a real X server with a window manager (Xvfb
// and openbox under scripts/test): this test's own window is put in front.

#include "frontapp/linux/X11FrontApp.h"
#include "testing/RequireService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <unistd.h>

#include "testing/WaitUntil.h"
#include <functional>

namespace ravlo {
namespace {

// Expects the backend to describe this very process once its window is active, by pid, executable
// file name and folder, WM_CLASS class and window id, and to stop doing so once the window is
// closed.
TEST(X11FrontAppTest, NamesTheProgramOfTheActiveWindow)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    // QGuiApplication takes argc by reference and keeps using argv, so both must outlive it.
    static int argc = 1;
    static char name[] = "frontapp_x11_tests";
    static char *argv[] = {name, nullptr};
    // Must be set before the application object is made, since its constructor loads the platform
    // plugin.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    X11FrontApp frontApp;
    auto window = std::make_unique<QWindow>();
    window->resize(200, 100);
    window->show();
    window->requestActivate();
    ASSERT_TRUE(waitUntil([&] {
        const auto front = frontApp.current();
        return front && front->pid == ::getpid();
    }));
    const FrontApplication front = *frontApp.current();
    const QFileInfo executable(QCoreApplication::applicationFilePath());
    EXPECT_EQ(front.identifier, executable.fileName());
    EXPECT_EQ(front.folder, executable.absolutePath());
    EXPECT_EQ(front.name, QStringLiteral("frontapp_x11_tests")) << "the window's WM_CLASS class";
    EXPECT_EQ(front.window, quint64(window->winId())) << "the active window itself";

    // Which window comes next is the window manager's choice, so no front application or one of
    // another process both pass.
    window.reset();
    EXPECT_TRUE(waitUntil([&] {
        const auto now = frontApp.current();
        return !now || now->pid != ::getpid();
    })) << "a closed window is no longer in front";
}

// The active window's frame is its place on the root window with the window manager's
// decorations (_NET_FRAME_EXTENTS), as Qt's own frame geometry has it.
TEST(X11FrontAppTest, GivesTheActiveWindowsFrameWithItsDecorations)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    static int argc = 1;
    static char name[] = "frontapp_x11_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);

    X11FrontApp frontApp;
    auto window = std::make_unique<QWindow>();
    window->setGeometry(150, 120, 300, 200);
    window->show();
    window->requestActivate();
    // Kept as a number because the window is gone by the time it is compared again.
    const quint64 id = window->winId();
    // Frame extents arrive some time after the window is mapped. Until then frameGeometry() can
    // equal the bare 300 by 200 geometry, so the last condition keeps the wait going until there
    // are decorations to compare.
    ASSERT_TRUE(waitUntil([&] {
        const auto active = frontApp.activeWindowFrame();
        return active && active->window == id && active->frame == window->frameGeometry() &&
               window->frameGeometry() != window->geometry();
    })) << "frame "
        << ::testing::PrintToString(frontApp.activeWindowFrame().has_value());
    const ActiveWindowFrame active = *frontApp.activeWindowFrame();
    EXPECT_EQ(active.pid, ::getpid());
    EXPECT_TRUE(active.frame.contains(window->geometry())) << "the decorations are around the window";

    const quint64 gone = id;
    window.reset();
    // Compares window ids, not pids, so another window in front passes whoever owns it.
    EXPECT_TRUE(waitUntil([&] {
        const auto now = frontApp.activeWindowFrame();
        return !now || now->window != gone;
    })) << "a closed window has no frame any more";
}

} // namespace
} // namespace ravlo
