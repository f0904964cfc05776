#pragma once

// A state object on fakes for the HUD's tests: its own temporary folders and preferences, the
// given clock, and nothing started.

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>

#include <QTemporaryDir>

#include <memory>

namespace ravlo::shell::testing {

class HUDState {
public:
    explicit HUDState(Clock &clock)
        : preferences_(std::make_unique<Preferences>(folder_.filePath("config/preferences.json")))
    {
        ravlo::testing::FakeComponents fakes(folder_, preferences_.get());
        state_ = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
    }

    AppState &operator*() { return *state_; }
    AppState *operator->() { return state_.get(); }
    const QTemporaryDir &folder() const { return folder_; }

    void setShowHUD(bool show)
    {
        Settings settings = state_->settings();
        settings.showHUD = show;
        state_->setSettings(settings);
    }

private:
    QTemporaryDir folder_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<AppState> state_;
};

} // namespace ravlo::shell::testing
