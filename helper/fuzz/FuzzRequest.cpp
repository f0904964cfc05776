// Any bytes as one request frame: the parser, the typed parameter readers and the dispatcher
// must answer with one reply line of JSON and never crash, hang or leak.

#include "Dispatcher.h"
#include "RequestError.h"
#include "RequestParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using ravlo::helper::Dispatcher;
using ravlo::helper::Params;

// Reads members the way the operations do, every kind of reader on the same keys.
nlohmann::json readEverything(const Params &p)
{
    nlohmann::json out = nlohmann::json::object();
    for (const char *key : {"audio", "text", "config", "english", "excerpts", "minimum", "enabled"}) {
        try {
            out[key] = p.text(key, 1000);
        } catch (const ravlo::helper::RequestError &) {
        }
        try {
            out[std::string(key) + "_i"] = p.integer(key, -5, 1000000);
        } catch (const ravlo::helper::RequestError &) {
        }
        try {
            out[std::string(key) + "_n"] = p.number(key);
        } catch (const ravlo::helper::RequestError &) {
        }
        try {
            const Params nested(p.object(key), p.pathOf(key));
            out[std::string(key) + "_o"] = nested.optionalBoolean("enabled").value_or(false);
        } catch (const ravlo::helper::RequestError &) {
        }
        try {
            out[std::string(key) + "_a"] = p.array(key).size();
        } catch (const ravlo::helper::RequestError &) {
        }
    }
    return out;
}

const Dispatcher &dispatcher()
{
    static const Dispatcher instance = [] {
        Dispatcher d;
        d.add("status", readEverything);
        d.add("transcribe", [](const Params &p) { return nlohmann::json{{"text", p.nonBlankText("text", 64)}}; });
        return d;
    }();
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view frame(reinterpret_cast<const char *>(data), size);
    // The parser refuses bad input only with RequestError: anything else escapes and
    // libFuzzer reports it.
    try {
        ravlo::helper::RequestParser::parse(frame);
    } catch (const ravlo::helper::RequestError &) {
    }
    const std::string reply = dispatcher().handle(frame);
    if (reply.empty() || reply.back() != '\n' || reply.find('\n') != reply.size() - 1)
        __builtin_trap();
    if (!nlohmann::json::accept(reply.substr(0, reply.size() - 1)))
        __builtin_trap();
    return 0;
}
