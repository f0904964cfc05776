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

TEST(X11FrontAppTest, NamesTheProgramOfTheActiveWindow)
{
    RAVLO_REQUIRE_SERVICE("DISPLAY");
    static int argc = 1;
    static char name[] = "frontapp_x11_tests";
    static char *argv[] = {name, nullptr};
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

    window.reset();
    EXPECT_TRUE(waitUntil([&] {
        const auto now = frontApp.current();
        return !now || now->pid != ::getpid();
    })) << "a closed window is no longer in front";
}

} // namespace
} // namespace ravlo
