#pragma once

#include "core/keys/Trigger.h"
#include "typing/insertion/TextInjector.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace ravlo {

// The stored names of the insertion strategy (TextInjector::Strategy): "automatic",
// "accessibility", "paste".
QString rawValue(TextInjector::Strategy strategy);
std::optional<TextInjector::Strategy> injectionStrategyFromRawValue(const QString &raw);

// The record of the user's choices (the state object exposes it as AppState::Settings). A
// value type: two records are equal when every field is equal. The member initializers are
// the defaults.
//
// Stored form: one JSON object whose keys are exactly the field names; toJson() writes all
// fifteen, and the document is kept in the preferences under "ai.corvanel.settings".
struct Settings {
    Trigger trigger = Trigger::fnHold;
    TextInjector::Strategy injection = TextInjector::Strategy::automatic;
    bool playSounds = true;
    bool showHUD = true;
    bool applyVoiceCommands = true;
    bool autoStopOnSilence = true;
    bool launchAtLogin = false;
    bool retainAudio = true;
    bool learnFromCorrections = true;
    bool removeUnusedModels = false;
    bool shareDiagnostics = true;
    bool hasCompletedOnboarding = false;
    int idleSecondsPluggedIn = 300; // seconds
    int idleSecondsOnBattery = 300; // seconds
    bool showInDock = true;

    // The JSON document: every key, booleans as true/false, the idle values as integers and
    // the trigger in its own stored form.
    QJsonObject toJson() const;

    // Reads a document key by key: a key that is missing, null, of the wrong JSON type or
    // not a valid value (an unknown strategy name, an unreadable trigger, an idle value with
    // a fraction or outside the int range) takes its default, and the other keys are
    // unaffected. Unknown keys are ignored. Anything but a JSON object cannot be read: none.
    static std::optional<Settings> fromJson(const QJsonValue &document);

    friend bool operator==(const Settings &, const Settings &) = default;
};

} // namespace ravlo
