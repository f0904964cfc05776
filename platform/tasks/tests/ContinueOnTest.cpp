/*
 * Checks how results travel from pool threads back to the GUI thread through continueOn(), and
 * that the pools do not hold each other up. The tests run on the GUI thread and wait with
 * waitUntil() wherever the answer has to come through that thread's event loop. The cases cover a
 * normal result, a future already finished, a destroyed context and a cancelled future. The last
 * test fills one pool and watches the other two.
 */
#include "tasks/Tasks.h"

#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

#include <QPromise>
#include <QThread>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace {

using namespace ravlo;

class ContinueOnTest : public ::testing::Test {
protected:
    // continueOn() delivers through QCoreApplication::instance(), so the application object must
    // exist before the first test.
    static void SetUpTestSuite() { testApplication(); }
};

bool onGuiThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

TEST_F(ContinueOnTest, HandsTheResultToTheGuiThreadAndAnswersWhatTheFunctionAnswers)
{
    QObject context;
    bool ranOnGuiThread = false;
    QFuture<int> answer = continueOn(detached(Pool::work, [] { return 20; }), &context, [&](int value) {
        ranOnGuiThread = onGuiThread();
        return value + 1;
    });
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_TRUE(ranOnGuiThread);
    ASSERT_FALSE(answer.isCanceled());
    EXPECT_EQ(answer.result(), 21);
}

TEST_F(ContinueOnTest, AFinishedFutureContinuesAtOnceOnTheGuiThread)
{
    QObject context;
    std::optional<int> seen;
    QFuture<void> answer = continueOn(QtFuture::makeReadyFuture(7), &context, [&](int value) { seen = value; });
    // No wait comes before this: the continuation runs synchronously and, already on the GUI
    // thread, calls the function directly instead of posting it.
    EXPECT_EQ(seen, 7);
    EXPECT_TRUE(answer.isFinished());
    EXPECT_FALSE(answer.isCanceled());
}

// The object that asked goes away while the work still runs: nothing is called, the answer is
// cancelled, and what is chained to the answer does not run.
TEST_F(ContinueOnTest, AContextDestroyedBeforeTheResultCallsNothing)
{
    // Shared because the worker's lambda needs a copy of its own, and a QPromise can only be
    // moved.
    auto promise = std::make_shared<QPromise<int>>();
    promise->start();
    auto context = std::make_unique<QObject>();
    bool called = false;
    bool chainedCalled = false;
    QObject laterContext;
    QFuture<int> answer = continueOn(promise->future(), context.get(), [&](int value) {
        called = true;
        return value;
    });
    QFuture<void> chained = continueOn(answer, &laterContext, [&](int) { chainedCalled = true; });

    // The order matters: the context goes first and the result arrives afterwards, so the guard in
    // continueOn() is already null when the delivery looks at it.
    context.reset();
    std::thread worker([promise] {
        promise->addResult(1);
        promise->finish();
    });
    // finish() ran the continuation on the worker, which only posted the delivery. It still has to
    // run on the GUI thread, during the wait below.
    worker.join();

    ASSERT_TRUE(waitUntil([&] { return answer.isFinished() && chained.isFinished(); }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(answer.isCanceled());
    EXPECT_FALSE(chainedCalled);
    EXPECT_TRUE(chained.isCanceled());
}

TEST_F(ContinueOnTest, ACancelledFutureCallsNothing)
{
    QObject context;
    bool called = false;
    QPromise<int> promise;
    promise.start();
    QFuture<void> answer = continueOn(promise.future(), &context, [&](int) { called = true; });
    promise.future().cancel();
    // The continuation runs when the promise finishes, even a cancelled one. It then finds the
    // future cancelled and cancels the answer in turn.
    promise.finish();
    ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
    EXPECT_FALSE(called);
    EXPECT_TRUE(answer.isCanceled());
}

} // namespace

// Engine round trips that all wait (a stalled engine) hold every engine thread; encoding and
// context reads still run, and so does nothing on Qt's global pool depend on them.
TEST_F(ContinueOnTest, AStalledPoolDelaysNoOtherPool)
{
    auto release = std::make_shared<QPromise<void>>();
    release->start();
    QFuture<void> released = release->future();
    std::vector<QFuture<void>> stalled;
    // Two more than the pool has threads: with 16 threads, 18 tasks are queued, so 16 block and 2
    // wait behind them.
    for (int i = 0; i < pool(Pool::engine).maxThreadCount() + 2; ++i)
        stalled.push_back(detached(Pool::engine, [released]() mutable { released.waitForFinished(); }));

    QFuture<int> encoded = detached(Pool::work, [] { return 1; });
    QFuture<int> read = detached(Pool::context, [] { return 2; });
    EXPECT_TRUE(waitUntil([&] { return encoded.isFinished() && read.isFinished(); }));
    // Shows that the engine pool was still blocked when the other two had finished; otherwise the
    // test would prove nothing.
    EXPECT_FALSE(stalled.front().isFinished());

    // Must come before waitForPools(), which would otherwise wait forever for the blocked tasks.
    release->finish();
    waitForPools();
    for (const QFuture<void> &task : stalled)
        EXPECT_TRUE(task.isFinished());
}
