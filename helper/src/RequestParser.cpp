#include "RequestParser.h"

#include "JsonDepth.h"
#include "RequestError.h"

#include <string>

namespace ravlo::helper {
namespace {

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// nlohmann's message without its "[json.exception.parse_error.101] " prefix, cut to a
// readable length.
std::string parseProblem(const nlohmann::json::exception &error)
{
    std::string text = error.what();
    if (const auto end = text.find("] "); text.rfind("[json.exception", 0) == 0 && end != std::string::npos)
        text.erase(0, end + 2);
    if (text.size() > 160)
        text = text.substr(0, 160) + "...";
    return text;
}

nlohmann::json parseJson(std::string_view frame)
{
    try {
        return nlohmann::json::parse(frame.begin(), frame.end());
    } catch (const nlohmann::json::exception &error) {
        // parse_error, and out_of_range for a number too large for a double.
        throw RequestError("the request is not valid JSON: " + parseProblem(error));
    }
}

std::string readOp(const nlohmann::json &envelope)
{
    const auto op = envelope.find("op");
    if (op == envelope.end() || op->is_null())
        throw RequestError("the request has no \"op\"");
    if (!op->is_string())
        throw RequestError("\"op\" must be a string");
    const auto &name = op->get_ref<const std::string &>();
    if (name.empty())
        throw RequestError("\"op\" must not be empty");
    if (name.size() > RequestParser::kMaxOpLength)
        throw RequestError("\"op\" is longer than " + std::to_string(RequestParser::kMaxOpLength) + " bytes");
    return name;
}

std::string readId(const nlohmann::json &envelope)
{
    const auto id = envelope.find("id");
    if (id == envelope.end() || id->is_null())
        return {};
    if (!id->is_string())
        throw RequestError("\"id\" must be a string");
    return id->get<std::string>();
}

nlohmann::json readParams(nlohmann::json &envelope)
{
    const auto params = envelope.find("params");
    if (params == envelope.end() || params->is_null())
        return nlohmann::json::object();
    if (!params->is_object())
        throw RequestError("\"params\" must be an object");
    return std::move(*params);
}

} // namespace

Request RequestParser::parse(std::string_view frame)
{
    if (isBlank(frame))
        throw RequestError("the request is empty");
    if (JsonDepth::of(frame) > kMaxDepth)
        throw RequestError("the request nests deeper than " + std::to_string(kMaxDepth) + " levels");
    nlohmann::json envelope = parseJson(frame);
    if (!envelope.is_object())
        throw RequestError("the request must be a JSON object");
    Request request;
    request.op = readOp(envelope);
    request.id = readId(envelope);
    request.params = readParams(envelope);
    return request;
}

} // namespace ravlo::helper
