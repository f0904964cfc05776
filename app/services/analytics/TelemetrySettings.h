#pragma once

#include "base/Edition.h"

#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace ravlo {

class Preferences;

namespace analytics {

// The analytics project key and ingestion address the client is configured with, looked up at
// each call, so that a changed variable or preference counts at the next configuration.
//
// The key, none in the enterprise edition, is the first accepted one of: the environment
// variable RAVLO_POSTHOG_KEY, the preference "posthog.key" (text), the information list's
// "PostHogAPIKey" (text). An empty text is not accepted, and neither is a key beginning with
// the service's prefix of personal API keys (the build setting "PostHogPersonalKeyPrefix"):
// such a key grants full access to the service's account, so it is refused with an error line
// in Log::telemetry and the next source is tried. The key itself is never logged.
//
// The address is the first text that is not empty of: RAVLO_POSTHOG_HOST, "posthog.host",
// "PostHogHost", and the build's default ("PostHogDefaultHost"). A build that names neither a
// key nor an address sends nothing. The client checks the address when it takes it.
class TelemetrySettings {
public:
    TelemetrySettings() = delete;

    // What the settings are read from.
    struct Sources {
        QProcessEnvironment environment; // RAVLO_POSTHOG_KEY and RAVLO_POSTHOG_HOST
        const Preferences &preferences;  // "posthog.key" and "posthog.host"
        QJsonObject info;                // the information list (resources/info.json)
        Edition::Kind edition;
    };

    // The settings of the running process: its environment, `preferences`, the bundle's
    // information list and the build's edition.
    static std::optional<QString> apiKey(const Preferences &preferences);
    static std::optional<QString> host(const Preferences &preferences);

    // The same rules on given sources.
    static std::optional<QString> apiKeyFrom(const Sources &sources);
    static std::optional<QString> hostFrom(const Sources &sources);
};

} // namespace analytics
} // namespace ravlo
