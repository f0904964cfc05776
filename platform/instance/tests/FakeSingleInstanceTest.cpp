// The scripted single instance: the contract every backend keeps, what it records of the
// hand-overs, and its choice by the loader.

#include "SingleInstanceContract.h"

#include "instance/fake/FakeSingleInstance.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <gtest/gtest.h>

namespace ravlo {
namespace {

using testing::contractWindowNames;
using testing::ScopedVariable;

// Copies here share one process and find each other only through setRunningCopy(), so each test
// decides by hand who is running: a copy given none owns the instance, a linked one hands over to
// its target. Answers and callbacks come through the event loop, not from inside the call, so the
// tests call first and let waitUntil() run the loop before they compare.
TEST(FakeSingleInstanceTest, KeepsTheSingleInstanceContract)
{
    testApplication();
    // Not owned here. The contract holds the first copy it makes until it returns, so this pointer
    // stays valid for each later copy linked to it.
    FakeSingleInstance *running = nullptr;
    testing::checkSingleInstanceContract({
        [&]() -> std::unique_ptr<SingleInstance> {
            auto copy = std::make_unique<FakeSingleInstance>(contractWindowNames());
            if (running)
                copy->setRunningCopy(running);
            else
                running = copy.get();
            return copy;
        },
        [](const std::function<bool()> &done) { return waitUntil(done); },
    });
}

// A later copy keeps what it handed over, refused requests too; the running copy says which it
// took.
TEST(FakeSingleInstanceTest, RecordsTheHandOvers)
{
    testApplication();
    // Set before either copy exists and kept to the end, so both recorded requests carry xdg-9.
    const ScopedVariable token("XDG_ACTIVATION_TOKEN", "xdg-9");
    FakeSingleInstance running(contractWindowNames());
    FakeSingleInstance later(contractWindowNames());
    later.setRunningCopy(&running);
    int answers = 0;
    QObject::connect(&later, &SingleInstance::claimed, [&] { ++answers; });
    later.claim(QStringLiteral("history"));
    later.claim(QStringLiteral("nonsense"));
    // Two answers are due, because the refused "nonsense" is answered like the accepted "history".
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    EXPECT_EQ(later.handedOver(), (QList<FakeSingleInstance::Request>{{"history", "xdg-9"}, {"nonsense", "xdg-9"}}));
    EXPECT_TRUE(running.ask({QString(), QString()}));
    EXPECT_TRUE(running.ask({QStringLiteral("commands"), QString()}));
    EXPECT_FALSE(running.ask({QStringLiteral("Settings"), QString()})) << "names are matched exactly";
}

// A callback address goes over as a request does; the fake loader's free function finds nobody.
TEST(FakeSingleInstanceTest, HandsCallbacksOverToTheRunningCopy)
{
    testApplication();
    FakeSingleInstance running(contractWindowNames());
    FakeSingleInstance later(contractWindowNames());
    FakeSingleInstance alone(contractWindowNames());
    later.setRunningCopy(&running);
    QStringList heard;
    // The prefix tells who heard an address: one raised by the sender itself would show as "other:
    // " and fail the comparison.
    for (FakeSingleInstance *copy : {&running, &later, &alone})
        QObject::connect(copy, &SingleInstance::callbackArrived, [&heard, copy, &running](const QString &address) {
            heard.append((copy == &running ? QStringLiteral("running: ") : QStringLiteral("other: ")) + address);
        });
    // The empty address must arrive too, as a bare "running: ".
    const QStringList addresses{QStringLiteral("ravlo://auth-callback?code=1&state=2"), QString()};
    for (const QString &address : addresses)
        later.handOverCallback(address);
    alone.handOverCallback(QStringLiteral("ravlo://auth-callback?none"));
    EXPECT_TRUE(heard.isEmpty()) << "heard from inside the call";
    // Three addresses were sent but two are heard: `alone` has no running copy, so its address is
    // recorded and raises no signal.
    ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    EXPECT_EQ(heard, (QStringList{QStringLiteral("running: ravlo://auth-callback?code=1&state=2"),
                                  QStringLiteral("running: ")}));
    EXPECT_EQ(later.handedOverCallbacks(), addresses);
    EXPECT_EQ(alone.handedOverCallbacks(), QStringList{QStringLiteral("ravlo://auth-callback?none")});

    // Must be set before the call below, since the backend is chosen from it.
    const ScopedVariable backend("RAVLO_INSTANCE_BACKEND", "fake");
    handOverCallback(QStringLiteral("ravlo://auth-callback?dropped"));
    QCoreApplication::processEvents(); // what a fake's hand-over would have queued
    EXPECT_EQ(heard.size(), 2);
}

TEST(FakeSingleInstanceTest, TheLoaderGivesTheFakeWhenAsked)
{
    const ScopedVariable backend("RAVLO_INSTANCE_BACKEND", "fake");
    const std::unique_ptr<SingleInstance> instance = createSingleInstance(contractWindowNames());
    // The cast gives null for any other backend, which fails the test.
    EXPECT_NE(dynamic_cast<FakeSingleInstance *>(instance.get()), nullptr);
}

} // namespace
} // namespace ravlo
