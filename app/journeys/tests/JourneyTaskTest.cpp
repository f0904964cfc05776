/*
 * Tests how coroutine tasks pause, resume and end, and how a journey's log builds its entries. The
 * coroutines append to a shared list of steps, so a test can read how far a task has got at any
 * moment. Pauses depend on a clock the test moves by hand, while the future is answered from a
 * pool thread and has to be waited for.
 */
#include "journeys/JourneyLog.h"
#include "journeys/Task.h"

#include "clock/fake/ManualClock.h"
#include "tasks/Tasks.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QPromise>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo::journeys {
namespace {

using namespace std::chrono_literals;

class JourneyTaskTest : public ::testing::Test {
protected:
    void SetUp() override { testApplication(); }

    // The coroutines hold the clock and the steps by reference, so both must outlive a started
    // task.
    ManualClock clock;
    QObject context;
    std::vector<std::string> steps;
};

Task<int> answerAfter(Clock &clock, QObject *context, std::vector<std::string> &steps)
{
    steps.push_back("asked");
    co_await pause(clock, context, 400ms);
    steps.push_back("paused");
    co_return 42;
}

Task<> journey(Clock &clock, QObject *context, std::vector<std::string> &steps)
{
    const int answer = co_await answerAfter(clock, context, steps);
    steps.push_back("answer " + std::to_string(answer));
    // Neither pause may need a further advance: the test stops the clock at 400 ms and expects the
    // step after them.
    co_await pause(clock, context, 0ms); // no pause at all
    co_await pause(clock, context, -5ms);
    steps.push_back("no pause");
    throw JourneyError("the engine never became ready");
}

TEST_F(JourneyTaskTest, PausesRunOnTheClockAndAThrownErrorReachesTheEnd)
{
    // Stays unset until the callback runs, which tells a task that never ended from one that
    // failed.
    std::optional<std::string> ended;
    start(journey(clock, &context, steps), [&](std::exception_ptr error) {
        try {
            if (error)
                std::rethrow_exception(error);
            ended = "";
        } catch (const JourneyError &failure) {
            ended = failure.what();
        }
    });
    // The task runs inside start() up to its first pause, before the clock moves.
    EXPECT_EQ(steps, std::vector<std::string>{"asked"});
    // One millisecond short of the 400 ms pause, so nothing new may appear; the next advance lands
    // exactly on it.
    clock.advance(399ms);
    EXPECT_EQ(steps.size(), 1u);
    clock.advance(1ms);
    EXPECT_EQ(steps, (std::vector<std::string>{"asked", "paused", "answer 42", "no pause"}));
    EXPECT_EQ(ended, std::optional<std::string>("the engine never became ready"));
}

Task<> awaitFutures(QFuture<int> future, QObject *context, std::vector<std::string> &steps)
{
    const int value = co_await awaited(std::move(future), context);
    steps.push_back("future " + std::to_string(value));
    co_await answered([](std::function<void()> done) { done(); }); // answered at once
    const QString text = co_await answered<QString>([](std::function<void(QString)> done) { done("now"); });
    steps.push_back("answered " + text.toStdString());
}

TEST_F(JourneyTaskTest, AFutureResumesTheTaskOnTheGuiThreadAndACallbackAtOnce)
{
    QPromise<int> promise;
    promise.start();
    bool ended = false;
    // An error leaves the flag false, so a task that throws fails the wait below.
    start(awaitFutures(promise.future(), &context, steps), [&](std::exception_ptr error) { ended = !error; });
    EXPECT_TRUE(steps.empty());
    detached(Pool::work, [&promise] {
        promise.addResult(7);
        promise.finish();
    });
    ASSERT_TRUE(waitUntil([&] { return ended; }));
    EXPECT_EQ(steps, (std::vector<std::string>{"future 7", "answered now"}));
}

TEST(JourneyLogTest, EachNoteHasItsNameAndTheWallTimeOverTheCallersFields)
{
    ManualClock clock;
    JourneyLog log(clock);
    // The log's own "event" and "t" replace the caller's, while "text" and the zero "step" are
    // kept.
    log.note(QStringLiteral("note"), QJsonObject{{"text", "hello"}, {"event", "mine"}, {"t", "mine"}, {"step", 0}});
    log.note(QStringLiteral("engine"));
    ASSERT_EQ(log.events().size(), 2);
    const QJsonObject first = log.events().at(0).toObject();
    EXPECT_EQ(first.value("event").toString(), QStringLiteral("note"));
    EXPECT_TRUE(first.value("t").isDouble());
    EXPECT_DOUBLE_EQ(first.value("t").toDouble(),
                     std::chrono::duration<double>(clock.wallNow().time_since_epoch()).count());
    EXPECT_EQ(first.value("text").toString(), QStringLiteral("hello"));
    EXPECT_EQ(first.value("step").toInt(), 0);
    EXPECT_EQ(log.events().at(1).toObject().keys(), (QStringList{"event", "t"}));

    // On a shared key the first object wins: app_mb stays 1.0, not 99.0, and the missing
    // model_active_mb is added even though it is zero.
    const QJsonObject merged = withMeasures(QJsonObject{{"name", "start"}, {"app_mb", 1.0}},
                                            QJsonObject{{"app_mb", 99.0}, {"model_active_mb", 0.0}});
    EXPECT_EQ(merged, (QJsonObject{{"name", "start"}, {"app_mb", 1.0}, {"model_active_mb", 0.0}}));
}

} // namespace
} // namespace ravlo::journeys
