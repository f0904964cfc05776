#pragma once

#include "base/Telemetry.h"

#include <set>

namespace ravlo::analytics {

// The allow-lists of the application's analytics, and the scrub every recorded property passes
// through: the application's promise about what leaves the machine. A property whose key is not
// in keys() never reaches an event, nor does a text (category) value that is not in values();
// numbers and flags pass under any listed key. Matching is exact: case-sensitive, no trimming.
//
// Thread safety: each set is built once, on first use, by a function-local static (safe when
// several threads come first at the same time), and only read afterwards; every member may be
// called from any thread.
class Allowed {
public:
    Allowed() = delete;

    static const std::set<QString> &keys();   // the 37 property keys
    static const std::set<QString> &values(); // the 99 text values

    // The entries of `properties` whose key is allowed and whose value is a number, a flag or an
    // allowed text.
    static TelemetryProperties scrub(const TelemetryProperties &properties);

    // The "error_kind" a reported kind travels as: the kind when values() holds it, else
    // "server_error".
    static QString errorKind(const QString &kind);
};

} // namespace ravlo::analytics
