#pragma once

#include <stdexcept>
#include <string>

namespace ravlo::helper {

// A request the engine cannot serve as asked: bad framing, bad JSON, an unknown operation, a
// missing or wrongly typed parameter, a value out of range. The text is the reply's "error"
// member and is written for the person reading it (it may quote short pieces of the request).
class RequestError : public std::runtime_error {
public:
    explicit RequestError(const std::string &message) : std::runtime_error(message) {}
};

} // namespace ravlo::helper
