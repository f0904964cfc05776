#pragma once

// What the tray panel's tests build on: sets of facts for the common situations, history
// entries, and a state object on fakes whose grants the test sets.

#include "core/state/tests/FakeComponents.h"

#include <base/Preferences.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>
#include <shell/tray/LearnedWords.h>
#include <shell/tray/PanelFacts.h>

#include <QDateTime>
#include <QTemporaryDir>

#include <memory>

namespace ravlo::shell::testing {

// An engine that has answered ready.
inline EngineStatus readyStatus()
{
    EngineStatus status;
    status.ready = true;
    return status;
}

// Signed in, engine ready, both grants, idle, fn held: the panel reads "Ready".
inline PanelFacts readyFacts()
{
    PanelFacts facts;
    facts.signedIn = true;
    facts.status = readyStatus();
    facts.permissions = Permissions{true, true, false};
    facts.trigger = Trigger::fnHold;
    facts.wordsPerMinute = QStringLiteral("142");
    facts.modelMemoryGb = 1.8;
    return facts;
}

// A dictation of `text` into `app`, made `secondsAgo` before `now`.
inline HistoryEntry entry(const QString &id, const QString &text, std::optional<QString> app, const QDateTime &now,
                          double secondsAgo = 120)
{
    HistoryEntry e;
    e.id = id;
    e.text = text;
    e.appName = std::move(app);
    e.date = now.addMSecs(qint64(-secondsAgo * 1000));
    return e;
}

inline QList<HistoryEntry> entries(int count, const QDateTime &now)
{
    QList<HistoryEntry> list;
    for (int i = 0; i < count; ++i)
        list << entry(QStringLiteral("u%1").arg(i), QStringLiteral("Dictation number %1").arg(i),
                      QStringLiteral("Mousepad"), now, 60.0 * (i + 1));
    return list;
}

// A learned term.
inline DictionaryTerm term(const QString &heard, const QString &meant, bool enabled)
{
    DictionaryTerm t;
    t.heard = heard;
    t.meant = meant;
    t.enabled = enabled;
    return t;
}

// Learned words the test sets, counting the refreshes asked for.
class FakeLearnedWords final : public LearnedWords {
public:
    const std::optional<DictionaryReply> &dictionary() const override { return dictionary_; }
    void refreshDictionary() override { ++refreshes; }

    void setDictionary(std::optional<DictionaryReply> dictionary)
    {
        dictionary_ = std::move(dictionary);
        emit dictionaryChanged();
    }

    int refreshes = 0;

private:
    std::optional<DictionaryReply> dictionary_;
};

// A state object on fakes, nothing started, on the given clock. The grants are the fixture's
// flags, read at each refresh; the prompts and the settings opener are counted.
class TrayState {
public:
    explicit TrayState(Clock &clock)
        : preferences_(std::make_unique<Preferences>(folder_.filePath("config/preferences.json")))
    {
        ravlo::testing::FakeComponents fakes(folder_, preferences_.get());
        PermissionsGate::Checks &checks = fakes.components.permissions;
        checks.accessibilityTrusted = [this] { return trusted; };
        checks.accessibilityRefused = [this] { return refused; };
        checks.queryMicrophone = [this](std::function<void(bool)> answer) {
            ++microphoneQueries;
            answer(microphone);
        };
        checks.promptAccessibility = [this] { ++accessibilityPrompts; };
        checks.openAccessibilitySettings = [this] { ++settingsOpened; };
        auto account = std::make_unique<AccountState>(AccountState::State::signedIn);
        account_ = account.get();
        fakes.components.account = std::move(account);
        state_ = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        state_->setShowHome([this] { ++homeShown; });
        state_->setShowSetup([this] { ++setupShown; });
    }

    AppState &operator*() { return *state_; }
    AppState *operator->() { return state_.get(); }
    AccountState &account() { return *account_; }

    bool trusted = true;
    bool refused = false;
    bool microphone = true;
    int microphoneQueries = 0;
    int accessibilityPrompts = 0;
    int settingsOpened = 0;
    int homeShown = 0;
    int setupShown = 0;

private:
    QTemporaryDir folder_;
    std::unique_ptr<Preferences> preferences_;
    AccountState *account_ = nullptr;
    std::unique_ptr<AppState> state_;
};

} // namespace ravlo::shell::testing
