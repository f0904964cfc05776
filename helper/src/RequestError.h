#pragma once

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace ravlo::helper {

// A request the engine cannot serve as asked: bad framing, bad JSON, an unknown operation, a
// missing or wrongly typed parameter, a value out of range. The text is the reply's "error"
// member and is written for the person reading it (it may quote short pieces of the request,
// always through quoted()).
class RequestError : public std::runtime_error {
public:
    explicit RequestError(const std::string &message) : std::runtime_error(message) {}

    // A piece of the request as a JSON string, quotes included: "jon" for jon. Quotes,
    // backslashes and control characters (NUL among them) are escaped, so the text shows
    // exactly what was sent and is never cut short where the request held a NUL.
    static std::string quoted(std::string_view text)
    {
        return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
};

} // namespace ravlo::helper
