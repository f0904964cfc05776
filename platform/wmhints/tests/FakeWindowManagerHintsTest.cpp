// The recording window-manager hints, the loader's choice, and the X11 hints off X11 (the
// offscreen platform of the unit tests).

#include "wmhints/fake/FakeWindowManagerHints.h"
#include "wmhints/WindowManagerHints.h"
#include "wmhints/linux/X11WindowManagerHints.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

namespace ravlo {
namespace {

// Windows need a QGuiApplication; ctest runs each test in a process of its own, on the
// offscreen platform.
class WindowManagerHintsUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt allows one application object per process, so a plain QCoreApplication cannot be
        // joined by the QGuiApplication that windows need.
        if (QCoreApplication::instance() && !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            GTEST_SKIP() << "another test of this process made a QCoreApplication; run this one alone";
        if (!QCoreApplication::instance()) {
            // QGuiApplication keeps referring to argc and argv after its constructor returns, so
            // they are static and outlive this method. The application is not deleted either, and
            // later tests in the same process find it through instance().
            static int argc = 1;
            static char name[] = "ravlo-wmhints-tests";
            static char *argv[] = {name, nullptr};
            static QGuiApplication *app = new QGuiApplication(argc, argv);
            Q_UNUSED(app);
        }
    }
};

using Hint = FakeWindowManagerHints::Hint;

TEST_F(WindowManagerHintsUnitTest, TheFakeRecordsEveryCallWithItsWindowAndValue)
{
    QWindow main, notice, other;
    FakeWindowManagerHints hints;
    hints.setSkipTaskbar(main, true);
    // Shown between the calls, so that the records for main change from not shown to shown, while
    // notice stays hidden throughout.
    main.show();
    hints.moveToCurrentWorkspace(main);
    hints.setSkipTaskbar(notice, true);
    hints.setSkipTaskbar(main, false);
    hints.moveToCurrentWorkspace(notice);

    const std::vector<FakeWindowManagerHints::Call> expected{
        {Hint::SkipTaskbar, &main, true, false},
        {Hint::MoveToCurrentWorkspace, &main, false, true},
        {Hint::SkipTaskbar, &notice, true, false},
        {Hint::SkipTaskbar, &main, false, true},
        {Hint::MoveToCurrentWorkspace, &notice, false, false},
    };
    EXPECT_EQ(hints.calls(), expected);
    // The latest skip value wins over the earlier true. An empty optional does not equal false, so
    // this also proves that a record was found.
    EXPECT_EQ(hints.skipsTaskbar(main), false);
    EXPECT_EQ(hints.skipsTaskbar(notice), true);
    EXPECT_EQ(hints.skipsTaskbar(other), std::nullopt);
}

TEST_F(WindowManagerHintsUnitTest, TheLoaderGivesTheFakeWhenAskedAndTheX11HintsLeaveAnOffscreenWindowAlone)
{
    qputenv("RAVLO_WMHINTS_BACKEND", "fake");
    // The temporary hints live until the end of this statement, long enough for the cast; only
    // their type matters here.
    EXPECT_NE(dynamic_cast<FakeWindowManagerHints *>(createWindowManagerHints().get()), nullptr);
    // Cleared so that the next call takes the default branch.
    qunsetenv("RAVLO_WMHINTS_BACKEND");
    const std::unique_ptr<WindowManagerHints> hints = createWindowManagerHints();
    ASSERT_NE(dynamic_cast<X11WindowManagerHints *>(hints.get()), nullptr);

    QWindow window;
    // Skip is set once before the show and once after it, so both the hidden and the visible case
    // are tried without an X connection.
    hints->setSkipTaskbar(window, true);
    window.show();
    hints->moveToCurrentWorkspace(window);
    hints->setSkipTaskbar(window, false);
    EXPECT_TRUE(window.isVisible());
    // A keeper would be a child of the window, so an empty list shows that none was made.
    EXPECT_TRUE(window.children().isEmpty()) << "nothing is kept on a window off X11";
}

} // namespace
} // namespace ravlo
