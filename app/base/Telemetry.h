#pragma once

#include "Log.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace ravlo {

// A property value of an analytics event: a number, a flag or a category (text).
using TelemetryValue = std::variant<double, bool, QString>;
using TelemetryProperties = std::map<QString, TelemetryValue>;

// Number properties carried by a Qt signal, as event properties.
inline TelemetryProperties numberProperties(const QVariantMap &values)
{
    TelemetryProperties properties;
    for (auto it = values.begin(); it != values.end(); ++it)
        properties[it.key()] = it.value().toDouble();
    return properties;
}

// Where the application reports usage and failure events. The analytics client implements it;
// the state object and its components receive it by reference. Reporting never fails from the
// caller's side. Called on the GUI thread.
//
// The members beside report and capture steer a client that sends: a sink that sends nothing
// keeps their defaults, which do nothing (and enabled() is false).
class Telemetry {
public:
    virtual ~Telemetry() = default;

    // The project key, the ingestion address (an https address; absent keeps the one in use) and
    // the user's consent. Events are recorded and sent only with consent and a key; without
    // them the client drops what it holds. Called at start-up and whenever the consent changes.
    virtual void configure(std::optional<QString> apiKey, std::optional<QString> host, bool enabled)
    {
        (void)apiKey;
        (void)host;
        (void)enabled;
    }

    // Replaces the properties sent with every event (allow-listed as every property is).
    virtual void setContext(const TelemetryProperties &properties) { (void)properties; }

    // After a sign-in: the account's user id becomes the identity of the events.
    virtual void identify(const QString &userId) { (void)userId; }

    // After a sign-out: the identity returns to the install id.
    virtual void forgetIdentity() {}

    // Whether events are recorded now (consent given and a key present).
    virtual bool enabled() const { return false; }

    // An error event: `kind` travels as its "error_kind" property beside `properties`.
    virtual void report(const QString &event, const QString &kind, const TelemetryProperties &properties) = 0;

    // A usage event, without a kind.
    virtual void capture(const QString &event, const TelemetryProperties &properties) = 0;

    // One attempt to send what is queued; `done` runs on the GUI thread when the attempt has
    // ended (perhaps before this call returns). A sink that sends nothing is done at once.
    virtual void flush(std::function<void()> done) { done(); }

    // Once, at quit: keeps what has not been sent for the next run (waiting for it to be written).
    // Nothing is recorded or sent afterwards.
    virtual void shutdown() {}

    // A sink that writes each event at info level in Log::telemetry and sends nothing: the
    // telemetry of tests, tools and benchmarks, which must never reach the analytics service.
    static Telemetry &logOnly();
};

// The sink behind Telemetry::logOnly(). One line per event, for example
//     report request_failed error_kind=not_running duration_ms=120000
//     capture daemon_restarted count=2 duration_ms=2000
class LoggedTelemetry final : public Telemetry {
public:
    void report(const QString &event, const QString &kind, const TelemetryProperties &properties) override
    {
        write({QStringLiteral("report"), event, QStringLiteral("error_kind=") + kind}, properties);
    }

    void capture(const QString &event, const TelemetryProperties &properties) override
    {
        write({QStringLiteral("capture"), event}, properties);
    }

private:
    static void write(QStringList parts, const TelemetryProperties &properties)
    {
        for (const auto &[name, value] : properties)
            parts.append(name + u'=' + textOf(value));
        qCInfo(Log::telemetry).noquote() << parts.join(u' ');
    }

    static QString textOf(const TelemetryValue &value)
    {
        if (const double *number = std::get_if<double>(&value))
            return QString::number(*number, 'g', 17);
        if (const bool *flag = std::get_if<bool>(&value))
            return *flag ? QStringLiteral("true") : QStringLiteral("false");
        return std::get<QString>(value);
    }
};

inline Telemetry &Telemetry::logOnly()
{
    static LoggedTelemetry sink;
    return sink;
}

} // namespace ravlo
