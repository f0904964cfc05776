// The action run at a window's first close: once across closes and reopenings, never after the
// window is gone, and released once it has run.

#include <shell/windows/WhenClosed.h>

#include <ui/testing/UiTest.h>

#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace ravlo::shell {
namespace {

class WhenClosedTest : public ui::testing::UiTest {
protected:
    // An action that counts its runs and holds `token`, so a test sees when it is let go.
    std::function<void()> counting(int &runs)
    {
        return [&runs, held = token] { ++runs; };
    }
    static void deleteDeferred() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::shared_ptr<int> token = std::make_shared<int>(0);
};

TEST_F(WhenClosedTest, RunsOnceAtTheFirstCloseAndNotAfterAReopen)
{
    QWidget window;
    int runs = 0;
    int secondRuns = 0;
    whenClosed(window, counting(runs));
    whenClosed(window, counting(secondRuns));
    window.show();
    EXPECT_EQ(runs, 0) << "showing is not closing";

    window.close();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(secondRuns, 1) << "each call watches for itself";
    deleteDeferred();
    EXPECT_EQ(token.use_count(), 1) << "the actions are let go once they have run";

    window.show();
    window.close();
    window.show();
    window.close();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(secondRuns, 1);
}

TEST_F(WhenClosedTest, AWindowGoneFirstRunsNothingAndLetsTheActionGo)
{
    auto window = std::make_unique<QWidget>();
    int runs = 0;
    whenClosed(*window, counting(runs));
    window->show();
    window.reset();
    deleteDeferred();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(token.use_count(), 1);
}

TEST_F(WhenClosedTest, AWindowDeletedOnCloseRunsItOnce)
{
    QPointer<QWidget> window = new QWidget;
    window->setAttribute(Qt::WA_DeleteOnClose);
    int runs = 0;
    whenClosed(*window, counting(runs));
    window->show();
    window->close();
    EXPECT_EQ(runs, 1);
    deleteDeferred();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(token.use_count(), 1);
}

} // namespace
} // namespace ravlo::shell
