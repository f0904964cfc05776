// The system tray that scripts/test starts for the tests labelled needs-tray: trayer, an XEmbed
// tray, under openbox on a display of its own. The presence reports it as a host, as Qt does,
// and a QSystemTrayIcon shown there is embedded: trayer takes one of our windows into its own.

#include "clock/fake/ManualClock.h"
#include "testing/RequireService.h"
#include "testing/WaitUntil.h"
#include "testing/XcbApplication.h"
#include "tray/TrayPresence.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWindow>

#include <gtest/gtest.h>

#include "testing/XUser.h"

#include <chrono>
#include <memory>

namespace ravlo {
namespace {

class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        ravlo::testing::xcbApplication<QApplication>();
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
    ravlo::testing::XUser user;
    ASSERT_TRUE(user.isOpen());
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkCyan);
    QSystemTrayIcon icon{QIcon(pixmap)};
    icon.show();
    // Some window of ours ends up inside trayer's.
    const auto embedded = [&] {
        for (const QWindow *window : QGuiApplication::allWindows())
            if (window->handle() && user.insideTrayer(window->winId()))
                return true;
        return false;
    };
    ASSERT_TRUE(wait(embedded));
    EXPECT_TRUE(wait([&] { return !icon.geometry().isEmpty(); })) << "Qt knows where the icon is";
}

} // namespace
} // namespace ravlo
