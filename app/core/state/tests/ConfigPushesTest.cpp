// The engine's settings pushes go out one after another, in the order asked, each sent whatever
// the one before it was answered, with a stand-in engine on the state's socket.
#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <core/state/ConfigPushes.h>
#include <engine/supervisor/EngineIdentity.h>

#include <clock/fake/ManualClock.h>
#include <testing/TestApplication.h>
#include <testing/WaitUntil.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace ravlo {
namespace {

class ConfigPushesTest : public ::testing::Test {
protected:
    ConfigPushesTest()
    {
        testApplication();
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        testing::FakeComponents fakes(folder, preferences.get());
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        engine = std::make_unique<testing::EngineStandIn>(state->supervisor().socketPath().toStdString());
        EngineIdentity::shared().setPid(::getpid());
    }

    // The "rest" values of the pushes the engine received, in the order it received them.
    std::vector<int> received() const
    {
        std::vector<int> values;
        for (const QJsonObject &request : engine->requests())
            if (request.value("op").toString() == QLatin1String(ConfigPushes::kCommand))
                values.push_back(request.value("params").toObject().value("config").toObject().value("rest").toInt());
        return values;
    }

    QTemporaryDir folder;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<testing::EngineStandIn> engine;
};

TEST_F(ConfigPushesTest, PushesReachTheEngineInTheOrderAskedWhateverTheAnswers)
{
    // A refusal answers the pushes: the next one still goes out.
    engine->reply(QString::fromLatin1(ConfigPushes::kCommand), R"({"ok":false,"error":"refused"})");
    std::vector<int> answered;
    for (int value = 1; value <= 12; ++value)
        state->configPushes().push(Param::Object{{"rest", value}}, nullptr,
                                   [&answered, value](const EngineRequests::Reply<JSONValue::Object> &reply) {
                                       EXPECT_FALSE(reply);
                                       answered.push_back(value);
                                   });
    // The push in flight counts as pending too, and no callback has run inside push().
    EXPECT_EQ(state->configPushes().pending(), 12);
    ASSERT_TRUE(waitUntil([&] { return answered.size() == 12; }));
    const std::vector<int> inOrder{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(answered, inOrder);
    EXPECT_EQ(received(), inOrder);
    EXPECT_EQ(state->configPushes().pending(), 0);
}

TEST_F(ConfigPushesTest, APushAskedFromAnAnswerQueuesBehindTheWaitingOnesAndAGoneContextHearsNothing)
{
    auto context = std::make_unique<QObject>();
    bool heardAfterGone = false;
    bool done = false;
    state->configPushes().push(
        Param::Object{{"rest", 1}}, nullptr, [&](const EngineRequests::Reply<JSONValue::Object> &) {
            // Runs when 1 is answered, with 2 and 3 already queued, so 4 goes last and its answer
            // ends the wait.
            state->configPushes().push(Param::Object{{"rest", 4}}, nullptr, [&](const auto &) { done = true; });
        });
    state->configPushes().push(Param::Object{{"rest", 2}}, context.get(),
                               [&](const EngineRequests::Reply<JSONValue::Object> &) { heardAfterGone = true; });
    state->configPushes().push(Param::Object{{"rest", 3}});
    // Push 2 is still waiting here: its context goes before any answer is handled.
    context.reset();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(received(), std::vector<int>({1, 2, 3, 4})) << "the push of a gone context is still sent";
    // Meaningful only after push 4's answer, since 2 was answered before it.
    EXPECT_FALSE(heardAfterGone);
}

} // namespace
} // namespace ravlo
