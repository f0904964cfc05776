#pragma once

// A state object on fakes with an engine stand-in on its socket, for the Model page's tests.

#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <ui/testing/UiTest.h>

#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QJsonObject>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ravlo::settings::testing {

// Waits for what a test has set going; long enough for a machine with every core busy.
inline bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done, std::chrono::seconds(60));
}

class ModelFixture : public ui::testing::UiTest {
protected:
    // `inApp`: the state transcribes in the application (a recognizer folder is given).
    void makeState(bool inApp)
    {
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        if (inApp)
            fakes.components.recognizerModel = folder.filePath("granite");
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        EngineIdentity::shared().setPid(::getpid());
    }

    void SetUp() override
    {
        UiTest::SetUp();
        makeState(false);
        engine = std::make_unique<ravlo::testing::EngineStandIn>(state->supervisor().socketPath().toStdString());
    }

    void TearDown() override
    {
        dropState();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    virtual void dropViews() {}

    // The stand-in holds its answer to the next request of `op` until released.
    ravlo::testing::EngineStandIn &holdFirst(const QString &op)
    {
        engine->holdFirst(op);
        return *engine;
    }

    // A new state (and engine) that transcribes in the application or not.
    void remake(bool inApp)
    {
        dropState();
        makeState(inApp);
        engine = std::make_unique<ravlo::testing::EngineStandIn>(state->supervisor().socketPath().toStdString());
    }

    // The views go before the state and the engine their requests went to. An answer a test
    // still holds is given first: its request would otherwise wait out the engine's timeout.
    void dropState()
    {
        dropViews();
        if (engine)
            engine->release();
        waitForPools();
        engine.reset();
        state.reset();
    }

    // Lets every request sent so far come back and its answer be handled.
    static void drain()
    {
        waitForPools();
        settle();
    }

    // The parameters of the requests of `op`, in the order received.
    std::vector<QJsonObject> paramsOf(const QString &op) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject &request : engine->requests())
            if (request.value(QStringLiteral("op")).toString() == op)
                found.push_back(request.value(QStringLiteral("params")).toObject());
        return found;
    }

    std::vector<QString> ops() const { return engine->ops(); }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine;
};

} // namespace ravlo::settings::testing
