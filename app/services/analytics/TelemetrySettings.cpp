#include "TelemetrySettings.h"

#include "base/BundleInfo.h"
#include "base/Log.h"
#include "base/Preferences.h"

#include <QJsonValue>

#include <array>

namespace ravlo::analytics {
namespace {

const QString kKeyVariable = QStringLiteral("RAVLO_POSTHOG_KEY");
const QString kHostVariable = QStringLiteral("RAVLO_POSTHOG_HOST");
const QString kKeyPreference = QStringLiteral("posthog.key");
const QString kHostPreference = QStringLiteral("posthog.host");
const QString kKeyInfo = QStringLiteral("PostHogAPIKey");
const QString kHostInfo = QStringLiteral("PostHogHost");
const QString kDefaultHostInfo = QStringLiteral("PostHogDefaultHost");
const QString kPersonalPrefixInfo = QStringLiteral("PostHogPersonalKeyPrefix");
const QString kProjectPrefixInfo = QStringLiteral("PostHogProjectKeyPrefix");

// One place a setting may come from: its text, when it is present and is text, and how the
// log names it.
struct Source {
    std::optional<QString> text;
    QString name;
};

std::optional<QString> textOf(const QJsonValue &value)
{
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

std::optional<QString> variable(const QProcessEnvironment &environment, const QString &name)
{
    return environment.contains(name) ? std::optional<QString>(environment.value(name)) : std::nullopt;
}

// Whether `key`, from `where`, may be used. A personal key is refused aloud.
bool accepted(const QString &key, const QString &where, const QJsonObject &info)
{
    if (key.isEmpty())
        return false;
    const QString personalPrefix = info.value(kPersonalPrefixInfo).toString();
    if (personalPrefix.isEmpty() || !key.startsWith(personalPrefix))
        return true;
    const QString projectPrefix = info.value(kProjectPrefixInfo).toString();
    const QString instead = projectPrefix.isEmpty()
                                ? QStringLiteral("use the project key from the project settings")
                                : QStringLiteral("use the project key from the project settings, which begins with "
                                                 "\"%1\"")
                                      .arg(projectPrefix);
    qCCritical(Log::telemetry).noquote()
        << QStringLiteral("a personal API key of the analytics service (beginning with \"%1\") in %2 is refused: "
                          "it grants full account access and must never ship; %3")
               .arg(personalPrefix, where, instead);
    return false;
}

TelemetrySettings::Sources processSources(const Preferences &preferences)
{
    return {QProcessEnvironment::systemEnvironment(), preferences, BundleInfo::info(), Edition::current()};
}

} // namespace

std::optional<QString> TelemetrySettings::apiKey(const Preferences &preferences)
{
    return apiKeyFrom(processSources(preferences));
}

std::optional<QString> TelemetrySettings::host(const Preferences &preferences)
{
    return hostFrom(processSources(preferences));
}

std::optional<QString> TelemetrySettings::apiKeyFrom(const Sources &sources)
{
    if (sources.edition == Edition::Kind::Enterprise)
        return std::nullopt;
    const std::array<Source, 3> candidates{
        Source{variable(sources.environment, kKeyVariable), kKeyVariable},
        Source{textOf(sources.preferences.value(kKeyPreference)), QStringLiteral("the preference ") + kKeyPreference},
        Source{textOf(sources.info.value(kKeyInfo)), QStringLiteral("the information list's ") + kKeyInfo},
    };
    for (const Source &candidate : candidates)
        if (candidate.text && accepted(*candidate.text, candidate.name, sources.info))
            return candidate.text;
    return std::nullopt;
}

std::optional<QString> TelemetrySettings::hostFrom(const Sources &sources)
{
    const std::array<std::optional<QString>, 4> candidates{
        variable(sources.environment, kHostVariable),
        textOf(sources.preferences.value(kHostPreference)),
        textOf(sources.info.value(kHostInfo)),
        textOf(sources.info.value(kDefaultHostInfo)),
    };
    for (const std::optional<QString> &candidate : candidates)
        if (candidate && !candidate->isEmpty())
            return candidate;
    return std::nullopt;
}

} // namespace ravlo::analytics
