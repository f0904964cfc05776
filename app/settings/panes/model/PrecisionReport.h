#pragma once

#include <engine/protocol/JSONValue.h>

#include <QString>

#include <optional>
#include <vector>

namespace ravlo::settings {

// One precision option the engine knows: its key, its label and the peak memory, in GB, that the
// model takes when served at it.
struct PrecisionOptionInfo {
    QString key;
    QString label;
    double servingPeakGb = 0;
    friend bool operator==(const PrecisionOptionInfo &, const PrecisionOptionInfo &) = default;
};

// The engine's answer to "precision": the option it serves now, the machine's memory and the
// options it knows, in reply order.
struct PrecisionReport {
    static constexpr char kCommand[] = "precision";

    struct Machine {
        QString chip;              // the chip's name
        double totalRamGb = 16;    // installed memory, GB
        double availableRamGb = 8; // memory free now, GB
        friend bool operator==(const Machine &, const Machine &) = default;
    };

    std::optional<QString> current; // key of the option served now
    Machine machine;
    std::vector<PrecisionOptionInfo> options;

    // The report in a reply: none unless "machine" is an object and "options" an array. A
    // missing value, one of another kind, and a number that is not finite or lies beyond the
    // whole numbers (±2^63) give the default: chip "This computer", total 16, available 8, an
    // option's peak 0, no current key. Options whose "key" or "label" is not a string are skipped.
    static std::optional<PrecisionReport> read(const JSONValue::Object &reply);

    // The gigabytes RAVLO's model takes: `shippedModelGb` in a build that transcribes in the
    // application, otherwise the peak of the option served now (0 when none is, or none has its
    // key).
    double ravloGb(bool transcribesInApp, double shippedModelGb) const;

    friend bool operator==(const PrecisionReport &, const PrecisionReport &) = default;
};

// A reply's number under `key`, when it is a number that is finite and lies within the range of
// whole numbers (so it can be rounded or truncated to one without overflow); else nothing.
std::optional<double> replyNumber(const JSONValue::Object &object, const QString &key);

} // namespace ravlo::settings
