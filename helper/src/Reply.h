#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ravlo::helper {

// The reply envelope: one JSON object with "ok" and, on failure, "error"; the operation's own
// members sit beside them.
class Reply {
public:
    static nlohmann::json error(const std::string &message);

    // The reply in compact form followed by one line feed. Invalid UTF-8 in a string (it can
    // only come from an error text that quotes the request) is replaced, never thrown.
    static std::string serialize(const nlohmann::json &reply);
};

} // namespace ravlo::helper
