#pragma once

#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"
#include "engine/protocol/EngineStatus.h"

#include "engine/supervisor/DaemonSupervisor.h"

#include "activity/fake/FakeProcessActivity.h"
#include "audio/fake/FakeMicrophone.h"
#include "keys/fake/FakeKeys.h"
#include "pressure/fake/FakeMemoryPressure.h"
#include "sound/fake/FakeSoundPlayer.h"

#include <QTemporaryDir>

#include <memory>

namespace ravlo::testing {

// The components of a state object on fakes: keys, sounds, microphone, process activity and
// memory pressure are scripted fakes, kept here for the test to drive (the state object owns them), and the
// supervisor's folders lie in `folder`. A test sets the permission checks it needs.
struct FakeComponents {
    FakeComponents(const QTemporaryDir &folder, Preferences *preferences)
    {
        auto keysFake = std::make_unique<FakeKeys>();
        auto soundsFake = std::make_unique<FakeSoundPlayer>();
        auto microphoneFake = std::make_unique<FakeMicrophone>();
        auto activityFake = std::make_unique<FakeProcessActivity>();
        auto pressureFake = std::make_unique<FakeMemoryPressure>();
        keys = keysFake.get();
        sounds = soundsFake.get();
        microphone = microphoneFake.get();
        activity = activityFake.get();
        pressure = pressureFake.get();
        components.preferences = preferences;
        components.keys = std::move(keysFake);
        components.sounds = std::move(soundsFake);
        components.microphone = std::move(microphoneFake);
        components.activity = std::move(activityFake);
        components.pressure = std::move(pressureFake);
        components.supervisor = [data = folder.filePath("data"), bundle = folder.filePath("bundle"),
                                 log = folder.filePath("engine.log")](Clock &clock) {
            DaemonSupervisor::Options options;
            options.supportFolder = data;
            options.bundleFolder = bundle;
            options.engineLogFile = log;
            options.clock = &clock;
            return std::make_unique<DaemonSupervisor>(options);
        };
    }

    AppState::Components components;
    FakeKeys *keys = nullptr;
    FakeSoundPlayer *sounds = nullptr;
    FakeMicrophone *microphone = nullptr;
    FakeProcessActivity *activity = nullptr;
    FakeMemoryPressure *pressure = nullptr;
};

} // namespace ravlo::testing
