#pragma once

#include "engine/protocol/JSONValue.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace ravlo {

// How the live drivers read the keys of a "preview" or "live" reply: a key of an unexpected
// JSON type reads as absent, and a number is used through its integer part.
class LiveReply {
public:
    LiveReply() = delete;

    static std::optional<QString> string(const JSONValue::Object &reply, const QString &key)
    {
        const auto found = reply.find(key);
        return found == reply.end() ? std::nullopt : found->second.toString();
    }

    // Whether the key holds the Boolean true.
    static bool isTrue(const JSONValue::Object &reply, const QString &key)
    {
        const auto found = reply.find(key);
        return found != reply.end() && found->second.toBool() == true;
    }

    // The integer part of a number (truncated toward zero); a number beyond the range of a
    // 64-bit integer is clamped to it. None when the key is missing, not a number, or not a
    // finite one.
    static std::optional<qint64> integer(const JSONValue::Object &reply, const QString &key)
    {
        const auto found = reply.find(key);
        if (found == reply.end())
            return std::nullopt;
        const std::optional<double> number = found->second.toNumber();
        if (!number || !std::isfinite(*number))
            return std::nullopt;
        const double whole = std::trunc(*number);
        // 2^63 is exactly representable; everything at or above it is clamped.
        if (whole >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (whole <= -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(whole);
    }
};

} // namespace ravlo
