/*
 * Builds failure replies and turns any reply into one line: line feeds inside strings are escaped,
 * so the last byte alone ends it.
 */
#include "Reply.h"

namespace ravlo::helper {

nlohmann::json Reply::error(const std::string &message)
{
    return nlohmann::json{{"ok", false}, {"error", message}};
}

std::string Reply::serialize(const nlohmann::json &reply)
{
    std::string text = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text.push_back('\n');
    return text;
}

} // namespace ravlo::helper
