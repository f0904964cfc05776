/*
 * Reads typed values out of one JSON object and turns a mismatch into a RequestError that names
 * the member's path. The strict readers go through require and so through find, which treats
 * absent and null alike. The optional readers ask has first and then call their strict
 * counterpart, so both apply the same checks. The object is held by reference, and the views and
 * nested objects handed out point into it.
 */
#include "Params.h"

#include "RequestError.h"

#include <cmath>
#include <limits>

namespace ravlo::helper {
namespace {

std::string trimmed(const std::string &text)
{
    // Strips just blanks, tabs, carriage returns and line feeds; other Unicode spaces count as
    // content. Once a first character is found, the search for the last one cannot fail.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

Params::Params(const nlohmann::json &object, std::string path) : object_(object), path_(std::move(path))
{
    if (!object_.is_object())
        throw RequestError("\"" + path_ + "\" must be an object");
}

std::string Params::pathOf(const std::string &key) const
{
    return path_ + "." + key;
}

const nlohmann::json *Params::find(const std::string &key) const
{
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null())
        return nullptr;
    // Points into the caller's JSON, so it stays valid only while that object is alive and
    // unchanged.
    return &*it;
}

const nlohmann::json &Params::require(const std::string &key) const
{
    const nlohmann::json *value = find(key);
    if (value == nullptr)
        throw RequestError("\"" + pathOf(key) + "\" is missing");
    return *value;
}

// Always throws, so after a type check the readers can use the value as the type they asked for.
void Params::wrongType(const std::string &key, const char *expected) const
{
    throw RequestError("\"" + pathOf(key) + "\" must be " + expected);
}

bool Params::has(const std::string &key) const
{
    return find(key) != nullptr;
}

std::string Params::text(const std::string &key, std::size_t maxBytes) const
{
    return std::string(textView(key, maxBytes));
}

std::string_view Params::textView(const std::string &key, std::size_t maxBytes) const
{
    const nlohmann::json &value = require(key);
    if (!value.is_string())
        wrongType(key, "a string");
    // Takes a reference to the stored string; a copy would die with this call and leave the
    // returned view dangling.
    const auto &content = value.get_ref<const std::string &>();
    // Counts bytes, not characters: "é" in UTF-8 takes two. A text of exactly maxBytes is
    // accepted.
    if (content.size() > maxBytes)
        throw RequestError("\"" + pathOf(key) + "\" is longer than " + std::to_string(maxBytes) + " bytes");
    return content;
}

std::optional<std::string> Params::optionalText(const std::string &key, std::size_t maxBytes) const
{
    if (!has(key))
        return std::nullopt;
    return text(key, maxBytes);
}

std::string Params::nonBlankText(const std::string &key, std::size_t maxBytes) const
{
    // The length is checked before trimming, so white space at the ends counts towards the limit.
    std::string content = trimmed(text(key, maxBytes));
    if (content.empty())
        throw RequestError("\"" + pathOf(key) + "\" must not be blank");
    return content;
}

bool Params::boolean(const std::string &key) const
{
    const nlohmann::json &value = require(key);
    if (!value.is_boolean())
        wrongType(key, "true or false");
    return value.get<bool>();
}

std::optional<bool> Params::optionalBoolean(const std::string &key) const
{
    if (!has(key))
        return std::nullopt;
    return boolean(key);
}

std::int64_t Params::integer(const std::string &key, std::int64_t min, std::int64_t max) const
{
    const nlohmann::json &value = require(key);
    // The JSON type decides, not the value: 5 passes and 5.0 is refused.
    if (!value.is_number_integer())
        wrongType(key, "an integer");
    // nlohmann keeps non-negative integers as unsigned; those beyond int64 are out of range.
    const bool fits =
        !value.is_number_unsigned() ||
        value.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // max is only a placeholder here, since the next check throws when fits is false. For example,
    // 9223372036854775808 is one above the int64 maximum; converted directly it would turn
    // negative, so the conversion is skipped.
    const std::int64_t result = fits ? value.get<std::int64_t>() : max;
    if (!fits || result < min || result > max)
        throw RequestError("\"" + pathOf(key) + "\" must be between " + std::to_string(min) + " and " +
                           std::to_string(max));
    return result;
}

std::optional<std::int64_t> Params::optionalInteger(const std::string &key, std::int64_t min, std::int64_t max) const
{
    if (!has(key))
        return std::nullopt;
    return integer(key, min, max);
}

double Params::number(const std::string &key) const
{
    const nlohmann::json &value = require(key);
    // Integers count as numbers too, so 16000 and 16000.0 read the same.
    if (!value.is_number())
        wrongType(key, "a number");
    const double result = value.get<double>();
    if (!std::isfinite(result))
        wrongType(key, "a finite number");
    return result;
}

std::optional<double> Params::optionalNumber(const std::string &key) const
{
    if (!has(key))
        return std::nullopt;
    return number(key);
}

const nlohmann::json &Params::object(const std::string &key) const
{
    const nlohmann::json &value = require(key);
    if (!value.is_object())
        wrongType(key, "an object");
    return value;
}

const nlohmann::json &Params::array(const std::string &key) const
{
    const nlohmann::json &value = require(key);
    if (!value.is_array())
        wrongType(key, "an array");
    return value;
}

} // namespace ravlo::helper
