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

TEST(FakeSingleInstanceTest, KeepsTheSingleInstanceContract)
{
    testApplication();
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
    const ScopedVariable token("XDG_ACTIVATION_TOKEN", "xdg-9");
    FakeSingleInstance running(contractWindowNames());
    FakeSingleInstance later(contractWindowNames());
    later.setRunningCopy(&running);
    int answers = 0;
    QObject::connect(&later, &SingleInstance::claimed, [&] { ++answers; });
    later.claim(QStringLiteral("history"));
    later.claim(QStringLiteral("nonsense"));
    ASSERT_TRUE(waitUntil([&] { return answers == 2; }));
    EXPECT_EQ(later.handedOver(), (QList<FakeSingleInstance::Request>{{"history", "xdg-9"}, {"nonsense", "xdg-9"}}));
    EXPECT_TRUE(running.ask({QString(), QString()}));
    EXPECT_TRUE(running.ask({QStringLiteral("commands"), QString()}));
    EXPECT_FALSE(running.ask({QStringLiteral("Settings"), QString()})) << "names are matched exactly";
}

TEST(FakeSingleInstanceTest, TheLoaderGivesTheFakeWhenAsked)
{
    const ScopedVariable backend("RAVLO_INSTANCE_BACKEND", "fake");
    const std::unique_ptr<SingleInstance> instance = createSingleInstance(contractWindowNames());
    EXPECT_NE(dynamic_cast<FakeSingleInstance *>(instance.get()), nullptr);
}

} // namespace
} // namespace ravlo
