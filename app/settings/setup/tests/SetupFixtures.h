#pragma once

// What the setup's tests build on: a state object on fakes whose account, grants and
// preferences the test sets, and whose microphone query answers at once or when the test says.

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

namespace ravlo::settings::testing {

// A state object on fakes, nothing started. The grants are the fixture's flags, read at each
// refresh; the microphone query answers with `microphone` at once, or, with `answerLater`,
// waits until answerMicrophone(). The Accessibility prompts are counted.
class SetupState {
public:
    explicit SetupState(Clock &clock, AccountState::State account = AccountState::State::signedIn)
        : preferences_(std::make_unique<Preferences>(folder_.filePath("config/preferences.json")))
    {
        ravlo::testing::FakeComponents fakes(folder_, preferences_.get());
        PermissionsGate::Checks &checks = fakes.components.permissions;
        checks.accessibilityTrusted = [this] { return trusted; };
        checks.accessibilityRefused = [] { return false; };
        checks.queryMicrophone = [this](std::function<void(bool)> answer) {
            ++microphoneQueries;
            if (answerLater)
                pending_.push_back(std::move(answer));
            else
                answer(microphone);
        };
        checks.promptAccessibility = [this] { ++accessibilityPrompts; };
        auto made = std::make_unique<AccountState>(account);
        account_ = made.get();
        fakes.components.account = std::move(made);
        state_ = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
    }

    AppState &operator*() { return *state_; }
    AppState *operator->() { return state_.get(); }
    AccountState &account() { return *account_; }
    Preferences &preferences() { return *preferences_; }

    // Sets both grants and reads them.
    void grant(bool mic, bool accessibility)
    {
        microphone = mic;
        trusted = accessibility;
        state_->refreshPermissions();
    }
    void setOnboarded(bool onboarded) { preferences_->setValue(PreferenceKey::onboarded, onboarded); }

    // Whether a microphone query waits for its answer.
    bool hasPendingQuery() const { return !pending_.empty(); }
    // Answers the waiting queries with `granted` (and keeps it as the grant for later queries).
    void answerMicrophone(bool granted)
    {
        microphone = granted;
        std::vector<std::function<void(bool)>> waiting;
        waiting.swap(pending_);
        for (auto &answer : waiting)
            answer(granted);
    }

    bool trusted = false;
    bool microphone = false;
    bool answerLater = false;
    int microphoneQueries = 0;
    int accessibilityPrompts = 0;

private:
    QTemporaryDir folder_;
    std::unique_ptr<Preferences> preferences_;
    AccountState *account_ = nullptr;
    std::unique_ptr<AppState> state_;
    std::vector<std::function<void(bool)>> pending_;
};

} // namespace ravlo::settings::testing
