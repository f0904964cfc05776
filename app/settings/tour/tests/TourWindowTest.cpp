// The tour's window over a state on fakes, offscreen: one window however often it is presented,
// placed on the screen under the pointer; Start dictating writes the preference and closes it;
// any other close forgets it without writing; the window follows the state's trigger.

#include <settings/tour/KeyCap.h>
#include <settings/tour/KeyDemo.h>
#include <settings/tour/TourView.h>
#include <settings/tour/TourWindow.h>

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <screens/fake/FakeScreens.h>
#include <shell/windows/WindowPlacement.h>
#include <ui/testing/UiTest.h>
#include <ui/widgets/buttons/EmberButton.h>

#include <QApplication>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::settings {
namespace {

// The tests run over a state built on fakes, a preferences file in a temporary folder and two fake
// screens. The tour's window belongs to no fixture: it is reached through TourWindow's functions
// and lives on between tests unless TearDown deletes it.
class TourWindowTest : public ui::testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        // The fakes are given the test's own preferences object, so what the window writes through
        // the state can be read back here. The state is reset in TearDown while that object still
        // lives.
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        screens.setScreens(
            {FakeScreens::screen(QStringLiteral("eDP-1"), QRect(0, 0, 1280, 800)),
             FakeScreens::screen(QStringLiteral("HDMI-1"), QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040))});
        // x = 2000 lies within 1280 to 3199, so the second screen is the one under the pointer.
        screens.setPointer(QPoint(2000, 500));
    }
    void TearDown() override
    {
        // The window goes before the state, which must outlive it. After a test that closed the
        // tour this deletes null, which does nothing.
        delete TourWindow::window();
        settle();
        state.reset();
        UiTest::TearDown();
    }

    // The top-level tour windows that exist (shown or not, closed ones not yet deleted included).
    static int tourWindows()
    {
        int count = 0;
        // A tour window is recognised by a TourView among its direct children; the comparison adds
        // 1 or 0.
        for (QWidget *widget : QApplication::topLevelWidgets())
            count += widget->findChild<TourView *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
        return count;
    }

    // Tells whether the key is present, whatever its value, so a written false would count too.
    bool seen() const { return preferences->contains(PreferenceKey::tourSeen); }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    FakeScreens screens;
};

TEST_F(TourWindowTest, PresentingTwiceBringsTheSameWindowForward)
{
    EXPECT_EQ(TourWindow::window(), nullptr);
    TourWindow::present(*state, screens);
    QWidget *window = TourWindow::window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome to RAVLO"));
    EXPECT_EQ(window->size(), QSize(560, 420));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "not resizable";
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint) << "the window manager's title bar";
    // The expected place comes from the second screen's 1040-high rectangle, not from its full
    // height of 1080.
    EXPECT_EQ(window->pos(), shell::WindowPlacement::centred(QSize(560, 420), QRect(1280, 0, 1920, 1040)))
        << "on the screen under the pointer";

    // Hiding is not closing: the window stays known, so the next present must show this same
    // widget.
    window->hide();
    TourWindow::present(*state, screens);
    EXPECT_EQ(TourWindow::window(), window);
    EXPECT_TRUE(window->isVisible()) << "brought forward again";
    EXPECT_EQ(tourWindows(), 1);
}

TEST_F(TourWindowTest, StartDictatingWritesThePreferenceAndClosesTheWindow)
{
    TourWindow::present(*state, screens);
    // The QPointer turns null when the widget is destroyed, so the deletion can be checked without
    // touching a dangling pointer.
    QPointer<QWidget> window = TourWindow::window();
    ASSERT_TRUE(window);
    EXPECT_FALSE(seen());
    TourWindow::view()->startButton()->click();
    EXPECT_EQ(preferences->value(PreferenceKey::tourSeen), QJsonValue(true));
    // A second Preferences on the same path has to read the file, so a value held only in memory
    // would fail here.
    EXPECT_EQ(Preferences(preferences->filePath()).value(PreferenceKey::tourSeen), QJsonValue(true)) << "on disk";
    EXPECT_EQ(TourWindow::window(), nullptr);
    settle();
    // Deferred deletions normally wait for the event loop, which no test runs here, so they are
    // delivered explicitly, for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "a closed tour is gone";

    TourWindow::present(*state, screens);
    ASSERT_NE(TourWindow::window(), nullptr);
    // The default trigger is a hold, whose script begins pressed and lit.
    EXPECT_TRUE(TourWindow::view()->lit()) << "a fresh window, lit again";
    EXPECT_EQ(tourWindows(), 1);
}

TEST_F(TourWindowTest, ClosingTheWindowOtherwiseForgetsItWithoutWritingThePreference)
{
    TourWindow::present(*state, screens);
    QPointer<QWidget> window = TourWindow::window();
    ASSERT_TRUE(window);
    window->close(); // what the window manager's close button asks for
    EXPECT_EQ(TourWindow::window(), nullptr);
    EXPECT_FALSE(seen());
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());

    TourWindow::present(*state, screens);
    EXPECT_NE(TourWindow::window(), nullptr) << "the next present opens a new window";
    EXPECT_FALSE(seen());
}

TEST_F(TourWindowTest, TheTourFollowsTheStatesTrigger)
{
    TourWindow::present(*state, screens);
    TourView *view = TourWindow::view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->trigger(), Trigger::fnHold);
    // A copy with only the trigger changed, so the other settings go back as they were.
    Settings settings = state->settings();
    settings.trigger = Trigger::rightCommandHold;
    state->setSettings(settings);
    // Read right after setSettings with no events processed in between, and through the same view
    // pointer: the open window must update at once and in place.
    EXPECT_EQ(view->card().title, QStringLiteral("Hold right Super, then talk"));
    ASSERT_EQ(view->demo()->caps().size(), 1);
    EXPECT_EQ(view->demo()->caps().front()->label(), QStringLiteral("right Super"));
}

} // namespace
} // namespace ravlo::settings
