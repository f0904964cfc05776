#pragma once

// Reading numbers out of the JSON the recognizer loads (nlohmann-json values).

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>

namespace rv {

// The value when it is a non-negative integer, else none (a negative, fractional or
// non-numeric value).
inline std::optional<std::uint64_t> non_negative_integer(const nlohmann::json &value)
{
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

} // namespace rv
