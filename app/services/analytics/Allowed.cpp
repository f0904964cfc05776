/*
 * Limits telemetry properties to a fixed vocabulary: a property passes if its key is listed and,
 * when its value is text, that text is listed too. The two arrays become sets on first use, and
 * both scrub and errorKind look words up in them.
 */
#include "Allowed.h"

#include <array>

namespace ravlo::analytics {

namespace {

// Matched exactly, including case. A property whose name is missing here is dropped without any
// error, so a new one needs its key added, and its text values in the list below.
constexpr std::array kKeys{
    "duration_ms",
    "latency_ms",
    "load_ms",
    "audio_seconds",
    "speech_seconds",
    "characters",
    "words",
    "lines",
    "count",
    "retries",
    "bytes",
    "peak_db",
    "snr_db",
    "speech_share",
    "rtf",
    "precision",
    "chip",
    "ram_gb",
    "tier",
    "trigger",
    "field_kind",
    "strategy",
    "reason",
    "provider",
    "error_kind",
    "http_status",
    "action",
    "source",
    "outcome",
    "exit_status",
    "on_battery",
    "resident",
    "first_run",
    "microphone",
    "accessibility",
    "hotkey_armed",
    "commands_enabled",
};

// Among them: the trigger presets' text values (so a custom combination is never sent), the
// insertion and sign-in strategies, the account client's error kinds and the account service's
// error codes as it spells them, the engine supervisor's verdicts and the crash words.
constexpr std::array kValues{
    "auto",
    "max",
    "balanced",
    "compact",
    "tiny",
    "int8/g64",
    "small",
    "medium",
    "large",
    "xlarge",
    "M1",
    "M2",
    "M3",
    "M4",
    "unknown",
    "terminal",
    "code",
    "email",
    "chat",
    "doc",
    "password",
    "other",
    "fn_hold",
    "fn_double",
    "rcmd_hold",
    "ropt_hold",
    "ctrl_opt_d",
    "automatic",
    "accessibility",
    "paste",
    "pkce",
    "implicit",
    "ok",
    "empty",
    "cancelled",
    "too_short",
    "mostly_silence",
    "no_sound",
    "background_noise",
    "different_speaker",
    "implausible",
    "not_signed_in",
    "network",
    "malformed",
    "server_error",
    "timeout",
    "invalid_credentials",
    "email_not_confirmed",
    "weak_password",
    "over_email_send_rate_limit",
    "user_already_exists",
    "email_address_invalid",
    "signup_disabled",
    "auth_unknown",
    "provider_not_enabled",
    "validation_failed",
    "over_request_rate_limit",
    "email_exists",
    "invalid_grant",
    "flow_state_expired",
    "flow_state_not_found",
    "identity_already_exists",
    "unauthorized",
    "oauth_timeout",
    "sign_in",
    "sign_up",
    "password_reset",
    "otp_expired",
    "otp_disabled",
    "over_send_rate_limit",
    "apple",
    "google",
    "refresh_token_not_found",
    "refresh_token_already_used",
    "session_not_found",
    "session_expired",
    "user_not_found",
    "user_banned",
    "remove_lines",
    "remove_all",
    "not_running",
    "crashed",
    "decode",
    "engine",
    "trusted",
    "writable_by_others",
    "foreign_owner",
    "unreadable",
    "sigsegv",
    "sigabrt",
    "sigbus",
    "sigill",
    "sigfpe",
    "sigtrap",
    "signal",
    "exception",
    "wrong_location",
    "translocated",
    "second_instance",
};

// Takes an array of any length. The entries are plain ASCII, so fromLatin1 converts them
// unchanged, and a word listed twice would be stored once.
template <std::size_t N> std::set<QString> setOf(const std::array<const char *, N> &texts)
{
    std::set<QString> set;
    for (const char *text : texts)
        set.insert(QString::fromLatin1(text));
    return set;
}

} // namespace

const std::set<QString> &Allowed::keys()
{
    // Built once on the first call, which the language makes thread-safe, so the returned
    // reference stays valid and later calls cost nothing more.
    static const std::set<QString> keys = setOf(kKeys);
    return keys;
}

const std::set<QString> &Allowed::values()
{
    static const std::set<QString> values = setOf(kValues);
    return values;
}

// For example, words = 12 and reason = "timeout" are kept, provider = "example" is dropped for its
// value and title = "ok" for its key. The result may be empty.
TelemetryProperties Allowed::scrub(const TelemetryProperties &properties)
{
    TelemetryProperties kept;
    for (const auto &[key, value] : properties) {
        if (!keys().contains(key))
            continue;
        // Numbers and other non-text values give a null pointer here and pass on their key alone,
        // whatever their size. Texts are not tied to particular keys.
        if (const QString *text = std::get_if<QString>(&value); text && !values().contains(*text))
            continue;
        kept.emplace(key, value);
    }
    return kept;
}

// "timeout" comes back as it is, while an unlisted kind such as "teapot" becomes "server_error".
// That word is itself in the list, so the result survives scrub under an allowed key.
QString Allowed::errorKind(const QString &kind)
{
    return values().contains(kind) ? kind : QStringLiteral("server_error");
}

} // namespace ravlo::analytics
