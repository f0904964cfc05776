#include "RequestParser.h"

#include "JsonDepth.h"
#include "RequestError.h"

#include <string>
#include <vector>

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

// Builds the request's tree from the parser's events, as nlohmann's own builder does, and
// refuses the request once it holds more than kMaxValues values: the tree never grows past
// that. (nlohmann's parser callback could count too, but it rescans an array for discarded
// members at the end of every object in it, which makes [{},{},...] quadratic.)
class BoundedBuilder {
public:
    using json = nlohmann::json;

    explicit BoundedBuilder(json &root) : root_(root) {}

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(json::number_integer_t value) { return add(value); }
    bool number_unsigned(json::number_unsigned_t value) { return add(value); }
    bool number_float(json::number_float_t value, const json::string_t &) { return add(value); }
    bool string(json::string_t &value) { return add(std::move(value)); }
    bool binary(json::binary_t &value) { return add(json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t &name)
    {
        member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    template <class Exception> bool parse_error(std::size_t, const std::string &, const Exception &error)
    {
        throw error;
    }

private:
    // Places a value in the open array or at the member just named; answers where it is. A
    // container's place stays valid while it is open: nothing else is added to its parent.
    json *place(json value)
    {
        if (++values_ > RequestParser::kMaxValues)
            throw RequestError("the request holds more than " + std::to_string(RequestParser::kMaxValues) +
                               " JSON values");
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json &parent = *open_.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *member_ = std::move(value);
        return member_;
    }
    bool add(json value)
    {
        place(std::move(value));
        return true;
    }
    bool open(json container)
    {
        open_.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        open_.pop_back();
        return true;
    }

    json &root_;
    std::vector<json *> open_;
    json *member_ = nullptr;
    std::size_t values_ = 0;
};

nlohmann::json parseJson(std::string_view frame)
{
    nlohmann::json root;
    BoundedBuilder builder(root);
    try {
        nlohmann::json::sax_parse(frame.begin(), frame.end(), &builder);
        return root;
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
