#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ravlo::helper {

// One decoded request envelope: {"op": text, "id": text, "params": object}.
struct Request {
    std::string op;
    std::string id;                                   // the caller's tag; empty when absent
    nlohmann::json params = nlohmann::json::object(); // always an object
};

} // namespace ravlo::helper
