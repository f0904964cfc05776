/*
 * Checks how often and on which thread a DockMenuItem runs its callback, for triggers on the GUI
 * thread, from another thread, and with no callback.
 */
#include <shell/presence/DockMenuItem.h>

#include <testing/WaitUntil.h>
#include <ui/testing/UiTest.h>

#include <QMenu>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

using ravlo::shell::DockMenuItem;

class DockMenuItemTest : public ravlo::ui::testing::UiTest {};

TEST_F(DockMenuItemTest, RunsItsCallbackOncePerTrigger)
{
    QMenu menu;
    int runs = 0;
    auto *item = new DockMenuItem(
        QStringLiteral("Open RAVLO"), [&] { ++runs; }, &menu);
    menu.addAction(item);
    EXPECT_EQ(item->text(), QStringLiteral("Open RAVLO"));
    item->trigger();
    EXPECT_EQ(runs, 1);
    item->trigger();
    EXPECT_EQ(runs, 2);
    item->fire();
    EXPECT_EQ(runs, 3);
    // The count must stay at 3: no second run may be left in the queue.
    settle();
    EXPECT_EQ(runs, 3);
}

TEST_F(DockMenuItemTest, ATriggerOnAnotherThreadRunsTheCallbackOnceOnTheGuiThread)
{
    int runs = 0;
    QThread *ranOn = nullptr;
    DockMenuItem item(QStringLiteral("Settings…"), [&] {
        ++runs;
        ranOn = QThread::currentThread();
    });
    // join() blocks the GUI thread, so the queued run can only happen once waitUntil() lets events
    // through.
    std::thread([&] { item.trigger(); }).join();
    ASSERT_TRUE(ravlo::waitUntil([&] { return runs > 0; }));
    settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
}

TEST_F(DockMenuItemTest, AnItemWithoutACallbackDoesNothing)
{
    DockMenuItem item(QStringLiteral("Learned Words"), {});
    // Passes if nothing throws, as calling an empty std::function would.
    item.trigger();
    settle();
}

} // namespace
