/*
 * Converts the settings record to and from one JSON object. Two tables pair each plain field's key
 * with its member, so writing and reading loop over the same names; the trigger and the strategy
 * have their own stored forms and are handled separately. Reading starts from a default record and
 * overwrites a field only when its stored value is acceptable, so a bad key costs that field
 * alone.
 */
#include "Settings.h"

#include <array>
#include <cmath>
#include <limits>

namespace ravlo {
namespace {

// Indexed by TextInjector::Strategy.
constexpr std::array<const char *, 3> kStrategyNames{"automatic", "accessibility", "paste"};

const QString kTriggerKey = QStringLiteral("trigger");
const QString kInjectionKey = QStringLiteral("injection");

// The pointer to member lets one loop reach the same field in any record, for writing as well as
// reading.
struct BoolField {
    const char *key;
    bool Settings::*member;
};

// A new boolean setting needs a row here besides its member, or it is neither saved nor loaded.
// Renaming a key makes documents stored under the old name fall back to the default for that
// field.
constexpr std::array<BoolField, 11> kBoolFields{{
    {"playSounds", &Settings::playSounds},
    {"showHUD", &Settings::showHUD},
    {"applyVoiceCommands", &Settings::applyVoiceCommands},
    {"autoStopOnSilence", &Settings::autoStopOnSilence},
    {"launchAtLogin", &Settings::launchAtLogin},
    {"retainAudio", &Settings::retainAudio},
    {"learnFromCorrections", &Settings::learnFromCorrections},
    {"removeUnusedModels", &Settings::removeUnusedModels},
    {"shareDiagnostics", &Settings::shareDiagnostics},
    {"hasCompletedOnboarding", &Settings::hasCompletedOnboarding},
    {"showInDock", &Settings::showInDock},
}};

struct IntField {
    const char *key;
    int Settings::*member;
};

constexpr std::array<IntField, 2> kIntFields{{
    {"idleSecondsPluggedIn", &Settings::idleSecondsPluggedIn},
    {"idleSecondsOnBattery", &Settings::idleSecondsOnBattery},
}};

// A JSON number that is a whole number within the int range; none for anything else.
std::optional<int> readInt(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // 300 passes, 300.5 fails the comparison with its truncated value, and 3000000000 is above the
    // int maximum of 2147483647. The range is tested before the cast, which could not represent
    // such a value.
    if (!std::isfinite(number) || std::trunc(number) != number || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value.toInteger());
}

} // namespace

QString rawValue(TextInjector::Strategy strategy)
{
    return QString::fromLatin1(kStrategyNames[static_cast<size_t>(strategy)]);
}

std::optional<TextInjector::Strategy> injectionStrategyFromRawValue(const QString &raw)
{
    // The position of the matching name is the enumeration value: "paste" is at index 2. The order
    // of the names must therefore follow the enumeration.
    for (size_t i = 0; i < kStrategyNames.size(); ++i) {
        if (raw == QLatin1String(kStrategyNames[i]))
            return static_cast<TextInjector::Strategy>(i);
    }
    return std::nullopt;
}

QJsonObject Settings::toJson() const
{
    QJsonObject document;
    document.insert(kTriggerKey, trigger.toJson());
    document.insert(kInjectionKey, rawValue(injection));
    for (const BoolField &field : kBoolFields)
        document.insert(QLatin1String(field.key), this->*field.member);
    for (const IntField &field : kIntFields)
        document.insert(QLatin1String(field.key), this->*field.member);
    return document;
}

std::optional<Settings> Settings::fromJson(const QJsonValue &document)
{
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.toObject();
    Settings settings;
    if (const auto trigger = Trigger::fromJson(object.value(kTriggerKey)))
        settings.trigger = *trigger;
    // A missing or non-string value reads as an empty string, which matches no strategy name, so
    // the default stays.
    if (const auto injection = injectionStrategyFromRawValue(object.value(kInjectionKey).toString()))
        settings.injection = *injection;
    for (const BoolField &field : kBoolFields) {
        // Nothing is converted: a stored 1 or "true" is not a JSON boolean and leaves the default.
        if (const QJsonValue value = object.value(QLatin1String(field.key)); value.isBool())
            settings.*field.member = value.toBool();
    }
    for (const IntField &field : kIntFields) {
        if (const auto value = readInt(object.value(QLatin1String(field.key))))
            settings.*field.member = *value;
    }
    return settings;
}

} // namespace ravlo
