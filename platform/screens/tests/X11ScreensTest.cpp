// The screens backend against a real X server with a window manager (Xvfb and openbox under
// scripts/test): Qt's screens, the pointer, and the window server's view of this test's
// windows. The fake covers several screens: Xvfb shows Qt one.

#include "ScreensContract.h"

#include "screens/linux/X11Screens.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace ravlo {
namespace {

class X11ScreensTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        ravlo::testing::xcbApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }
};

TEST_F(X11ScreensTest, KeepsTheScreensContract)
{
    X11Screens screens;
    std::map<quint64, std::unique_ptr<QWindow>> windows;
    testing::checkScreensContract({
        screens,
        [&]() -> quint64 {
            auto window = std::make_unique<QWindow>();
            window->setGeometry(100, 100, 260, 46);
            window->show();
            const quint64 id = window->winId();
            windows[id] = std::move(window);
            return id;
        },
        // Qt sends a property change when it next flushes its connection; sync() does so now.
        [&](quint64 id) {
            windows.at(id)->hide();
            QGuiApplication::sync();
        },
        [&](quint64 id, double opacity) {
            windows.at(id)->setOpacity(opacity);
            QGuiApplication::sync();
        },
        [&](quint64 id) { windows.erase(id); },
        [](QPoint where) { QCursor::setPos(where); },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

TEST_F(X11ScreensTest, ShowsQtsScreensAndThePointersScreen)
{
    X11Screens screens;
    const QList<DisplayScreen> all = screens.screens();
    ASSERT_EQ(all.size(), QGuiApplication::screens().size());
    const QScreen *primary = QGuiApplication::primaryScreen();
    EXPECT_EQ(all.first().name, primary->name()) << "the primary screen first";
    EXPECT_EQ(all.first().geometry, primary->geometry());
    EXPECT_EQ(all.first().available, primary->availableGeometry());

    const QPoint corner = primary->geometry().bottomRight() - QPoint(3, 3);
    QCursor::setPos(corner);
    ASSERT_TRUE(waitUntil([&] { return screens.pointer() == corner; }));
    QList<QRectF> frames;
    for (const DisplayScreen &screen : all)
        frames.append(QRectF(screen.geometry));
    const auto at = std::find_if(frames.begin(), frames.end(), [&](const QRectF &f) { return f.contains(corner); });
    EXPECT_EQ(at - frames.begin(), 0) << "the pointer lies on the primary screen";
}

TEST_F(X11ScreensTest, AWindowUnknownToTheServerIsNotDrawn)
{
    X11Screens screens;
    // Ids of this shape belong to no client's range here: the server answers BadWindow.
    EXPECT_FALSE(screens.windowServerDraws(0x7FFFFFF0u));
    EXPECT_FALSE(screens.windowServerDraws(quint64(1) << 40)) << "not a 32-bit X id";
}

} // namespace
} // namespace ravlo
