// The system tray that scripts/test starts for the tests labelled needs-tray: trayer, an XEmbed
// tray, under openbox on a display of its own. The presence reports it as a host, as Qt does,
// and a QSystemTrayIcon shown there is embedded: trayer takes one of our windows into its own.

#include "clock/fake/ManualClock.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "tray/TrayPresence.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <memory>

namespace ravlo {
namespace {

QApplication &xcbApplication()
{
    if (auto *existing = qobject_cast<QApplication *>(QCoreApplication::instance()))
        return *existing;
    static int argc = 1;
    static char name[] = "tray_tests";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "xcb");
    static QApplication app(argc, argv);
    return app;
}

// Whether the X window `window` lies inside a window of trayer's: one whose WM_CLASS is
// ("panel", "trayer").
bool insideTrayer(Display *display, Window window)
{
    for (Window current = window; current != 0;) {
        XClassHint hint{};
        if (current != window && XGetClassHint(display, current, &hint)) {
            const bool trayer = hint.res_class && QByteArray(hint.res_class) == "trayer";
            XFree(hint.res_name);
            XFree(hint.res_class);
            if (trayer)
                return true;
        }
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, current, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        current = parent;
    }
    return false;
}

class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        xcbApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    static bool wait(const std::function<bool()> &done) { return waitUntil(done, std::chrono::seconds(30)); }
};

TEST_F(TrayHostTest, TheTrayIsAHost)
{
    ManualClock clock;
    const std::unique_ptr<TrayPresence> presence = createTrayPresence(clock);
    ASSERT_TRUE(wait([&] { return presence->settled(); }));
    EXPECT_TRUE(presence->hostAvailable());
    EXPECT_EQ(clock.activeTimerCount(), 0) << "settled by the answers, not by the time-out";
    EXPECT_TRUE(QSystemTrayIcon::isSystemTrayAvailable()) << "Qt sees the same tray";
}

TEST_F(TrayHostTest, AShownIconIsEmbeddedInTheTray)
{
    std::unique_ptr<Display, int (*)(Display *)> display(XOpenDisplay(nullptr), XCloseDisplay);
    ASSERT_TRUE(display);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    // Some window of ours ends up inside trayer's.
    const auto embedded = [&] {
        for (const QWindow *window : QGuiApplication::allWindows())
            if (window->handle() && insideTrayer(display.get(), Window(window->winId())))
                return true;
        return false;
    };
    ASSERT_TRUE(wait(embedded));
    EXPECT_TRUE(wait([&] { return !icon.geometry().isEmpty(); })) << "Qt knows where the icon is";
}

} // namespace
} // namespace ravlo
