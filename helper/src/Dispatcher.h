#pragma once

#include "Params.h"
#include "Request.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ravlo::helper {

// Maps operation names to their handlers and turns one request frame into one reply line.
// A handler reads its parameters and answers the reply's own members (an object); "ok" is
// added here. `RequestError` becomes {"ok": false, "error": its text}; any other exception
// too, and is logged. Handlers run on the worker threads, several at once.
class Dispatcher {
public:
    using Handler = std::function<nlohmann::json(const Params &)>;

    void add(const std::string &op, Handler handler);

    // The reply line (with its line feed) for one request frame. Never throws.
    std::string handle(std::string_view frame) const;
    nlohmann::json dispatch(const Request &request) const;

    std::vector<std::string> operations() const;

private:
    std::map<std::string, Handler, std::less<>> handlers_;
};

} // namespace ravlo::helper
