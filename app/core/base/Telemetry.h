#pragma once

#include "Log.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <map>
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
class Telemetry {
public:
    virtual ~Telemetry() = default;

    // An error event: `kind` travels as its "error_kind" property beside `properties`.
    virtual void report(const QString &event, const QString &kind, const TelemetryProperties &properties) = 0;

    // A usage event, without a kind.
    virtual void capture(const QString &event, const TelemetryProperties &properties) = 0;

    // One attempt to send what is queued; `done` runs on the GUI thread when the attempt has
    // ended (perhaps before this call returns). A sink that sends nothing is done at once.
    virtual void flush(std::function<void()> done) { done(); }

    // Until the analytics client exists: writes each report at info level in Log::telemetry
    // and sends nothing.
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
