/*
 * Records telemetry in memory, so that a test can run code that needs a Telemetry and then compare
 * what that code sent. The code under test calls report() and capture() through the base class;
 * each appends to its own vector, which the test reads directly or, for reports, through of().
 */
#pragma once

#include "base/Telemetry.h"

#include <QString>

#include <ostream>
#include <variant>
#include <vector>

namespace ravlo::testing {

// Telemetry that keeps every event it is given, in order: reports with their kind, captures
// with an empty one.
class RecordingTelemetry final : public Telemetry {
public:
    struct Report {
        QString event;
        QString kind;
        TelemetryProperties properties;
        friend bool operator==(const Report &, const Report &) = default;

        // GoogleTest finds this by argument-dependent lookup, so a failed comparison prints the
        // event, its kind and its properties as name=value.
        friend void PrintTo(const Report &report, std::ostream *out)
        {
            *out << report.event.toStdString() << " " << report.kind.toStdString();
            for (const auto &[name, value] : report.properties) {
                *out << " " << name.toStdString() << "=";
                if (const double *number = std::get_if<double>(&value))
                    *out << *number;
                else if (const bool *flag = std::get_if<bool>(&value))
                    *out << (*flag ? "true" : "false");
                else
                    *out << std::get<QString>(value).toStdString();
            }
        }
    };

    void report(const QString &event, const QString &kind, const TelemetryProperties &properties) override
    {
        reports.push_back({event, kind, properties});
    }

    void capture(const QString &event, const TelemetryProperties &properties) override
    {
        captures.push_back({event, QString(), properties});
    }

    // The reports of one event.
    std::vector<Report> of(const QString &event) const
    {
        // Holds copies, so the result stays valid when later reports make the original vector
        // grow. It is empty when the event was not reported; captures are not searched.
        std::vector<Report> matching;
        for (const Report &one : reports)
            if (one.event == event)
                matching.push_back(one);
        return matching;
    }

    std::vector<Report> reports;
    std::vector<Report> captures;
};

} // namespace ravlo::testing
