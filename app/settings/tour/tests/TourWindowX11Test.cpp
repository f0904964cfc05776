// The tour's window against a real X server with a window manager (Xvfb and openbox under
// scripts/test), over a state on fakes: presented twice it is one decorated window, the active
// one; a user's click where Skip would be does nothing; the window manager's close forgets the
// window without writing the preference; a user's click on Start dictating writes it and closes
// the window. Only the X server's and the window manager's answers are waited for.

#include "testing/RequireService.h"
#include "testing/WaitUntil.h"

#include <settings/tour/TourView.h>
#include <settings/tour/TourWindow.h>

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <screens/Screens.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/EmberButton.h>
#include <ui/widgets/buttons/LinkButton.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

// After Qt and GoogleTest: the X11 headers define macros (None, Bool, Status...).
#include "testing/XUser.h"

#include <memory>

namespace ravlo::settings {
namespace {

using ravlo::testing::XUser;

// What a pager or a task bar does to close a window: it asks the window manager with
// _NET_CLOSE_WINDOW, and the window manager asks the window (WM_DELETE_WINDOW), as its close
// button does.
void askWindowManagerToClose(unsigned long window)
{
    Display *display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "_NET_CLOSE_WINDOW", 0);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = 2; // from a pager: the user's own request
    XSendEvent(display, DefaultRootWindow(display), 0, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(display);
}

QPoint globalCentre(const QWidget &widget, const QRectF &local)
{
    return widget.mapToGlobal(local.center().toPoint());
}

class TourWindowX11Test : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        RAVLO_REQUIRE_SERVICE("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "xcb");
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        screens = createScreens();
    }
    void TearDown() override
    {
        delete TourWindow::window();
        settle();
        state.reset();
        UiTest::TearDown();
    }

    // Presents the tour and waits until the window manager shows it as the active window.
    QWidget *presentAndWait(XUser &user)
    {
        TourWindow::present(*state, *screens);
        QWidget *window = TourWindow::window();
        if (!window)
            return nullptr;
        const bool shown = waitUntil([&] {
            return window->windowHandle() && window->windowHandle()->isExposed() && window->isActiveWindow() &&
                   user.activeWindow() == window->winId();
        });
        return shown ? window : nullptr;
    }

    bool seen() const { return preferences->contains(PreferenceKey::tourSeen); }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Screens> screens;
};

TEST_F(TourWindowX11Test, TheWindowManagersCloseForgetsTheTourWithoutMarkingItSeen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XUser user;
    ASSERT_TRUE(user.isOpen());

    QPointer<QWidget> window = presentAndWait(user);
    ASSERT_TRUE(window) << "the tour is on the screen, active";
    EXPECT_GT(user.onRoot(window->winId()).top(), 0);
    EXPECT_TRUE(waitUntil([&] { return window->frameGeometry().height() > window->height(); }))
        << "under the window manager's title bar";

    // Another window in front, then the tour asked for again: the same window, active again.
    QWidget other;
    other.setWindowTitle(QStringLiteral("in front"));
    other.setGeometry(60, 60, 300, 200);
    other.show();
    other.activateWindow();
    // Active for Qt as well: Qt sends the activation it was asked for before the window was mapped
    // once it sees the window mapped, and that request must not come after the tour's.
    ASSERT_TRUE(waitUntil([&] { return user.activeWindow() == other.winId() && other.isActiveWindow(); }));
    EXPECT_EQ(presentAndWait(user), window.data()) << "brought forward, not made again";

    askWindowManagerToClose(window->winId());
    ASSERT_TRUE(waitUntil([&] { return TourWindow::window() == nullptr; })) << "closed and forgotten";
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); })) << "and gone";
    EXPECT_FALSE(seen()) << "closing is not finishing";
}

TEST_F(TourWindowX11Test, AClickWhereSkipKeepsItsPlaceDoesNothingAndStartDictatingFinishes)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    XUser user;
    ASSERT_TRUE(user.isOpen());
    QPointer<QWidget> window = presentAndWait(user);
    ASSERT_TRUE(window);
    TourView *view = TourWindow::view();
    ASSERT_NE(view, nullptr);

    int finished = 0;
    QObject::connect(view, &TourView::finished, [&finished] { ++finished; });
    // A click where Skip keeps its place, then one on Start dictating: the server delivers them
    // in that order, so once the second has closed the tour the first has been handled too.
    ui::LinkButton *skip = view->skipButton();
    user.click(globalCentre(*skip, QRectF(skip->rect())));
    ui::EmberButton *start = view->startButton();
    user.click(globalCentre(*start, start->frame()));
    ASSERT_TRUE(waitUntil([&] { return TourWindow::window() == nullptr; })) << "Start dictating closes the tour";
    EXPECT_EQ(finished, 1) << "only Start dictating finished it";
    EXPECT_EQ(preferences->value(PreferenceKey::tourSeen), QJsonValue(true));
    EXPECT_TRUE(waitUntil([&] { return window.isNull(); }));
}

} // namespace
} // namespace ravlo::settings
