#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravlo::helper {

// Typed reading of one parameter object. Every reader throws `RequestError` naming the member
// by its path ("params.sample_rate") when a required member is absent or null, or when a
// present member has the wrong JSON type or lies outside the stated range. The optional readers
// answer nothing for an absent or null member and throw like the others for a wrong type.
//
// Integers take JSON integers only; numbers take any finite JSON number; Booleans only true
// and false; texts only JSON strings, at most `maxBytes` bytes long.
class Params {
public:
    static constexpr std::size_t kDefaultMaxBytes = 100000;
    // The longest dictated text a request carries (a transcript, a correction, a preview's panel).
    static constexpr std::size_t kTextMaxBytes = 200000;

    // `object` must outlive this reader. `path` names it in error texts.
    explicit Params(const nlohmann::json &object, std::string path = "params");

    bool has(const std::string &key) const;

    std::string text(const std::string &key, std::size_t maxBytes = kDefaultMaxBytes) const;
    // The same without a copy; the view lives as long as the parameter object.
    std::string_view textView(const std::string &key, std::size_t maxBytes = kDefaultMaxBytes) const;
    std::optional<std::string> optionalText(const std::string &key, std::size_t maxBytes = kDefaultMaxBytes) const;
    // A text that must hold more than white space; returned trimmed of white space at both ends.
    std::string nonBlankText(const std::string &key, std::size_t maxBytes) const;

    bool boolean(const std::string &key) const;
    std::optional<bool> optionalBoolean(const std::string &key) const;

    std::int64_t integer(const std::string &key, std::int64_t min, std::int64_t max) const;
    std::optional<std::int64_t> optionalInteger(const std::string &key, std::int64_t min, std::int64_t max) const;

    double number(const std::string &key) const;
    std::optional<double> optionalNumber(const std::string &key) const;

    const nlohmann::json &object(const std::string &key) const;
    const nlohmann::json &array(const std::string &key) const;

    // The path of a member, for error texts and nested readers: "params.config".
    std::string pathOf(const std::string &key) const;

private:
    const nlohmann::json *find(const std::string &key) const;
    const nlohmann::json &require(const std::string &key) const;
    [[noreturn]] void wrongType(const std::string &key, const char *expected) const;

    const nlohmann::json &object_;
    std::string path_;
};

} // namespace ravlo::helper
