/*
 * A frame is parsed, its handler looked up by operation name, and the handler's JSON completed and
 * serialized. `dispatch` turns failures of the handler into error replies; the outer catches in
 * `handle` cover parsing and serializing. The handler map has no lock, so every `add` must come
 * before requests are served from several threads.
 */
#include "Dispatcher.h"

#include "Log.h"
#include "Reply.h"
#include "RequestError.h"
#include "RequestParser.h"

namespace ravlo::helper {

void Dispatcher::add(const std::string &op, Handler handler)
{
    handlers_[op] = std::move(handler);
}

nlohmann::json Dispatcher::dispatch(const Request &request) const
{
    const auto handler = handlers_.find(request.op);
    if (handler == handlers_.end())
        return Reply::error("unknown operation \"" + request.op + "\"");
    try {
        nlohmann::json reply = handler->second(Params(request.params));
        // A handler with nothing to tell may answer null; the reply is then just {"ok": true}.
        if (!reply.is_object())
            reply = nlohmann::json::object();
        // Written last, so it replaces an "ok" the handler put there.
        reply["ok"] = true;
        return reply;
    } catch (const RequestError &error) {
        return Reply::error(error.what());
    } catch (const std::exception &error) {
        Log::error(request.op + " failed: " + error.what());
        return Reply::error(error.what());
    }
}

std::string Dispatcher::handle(std::string_view frame) const
{
    try {
        return Reply::serialize(dispatch(RequestParser::parse(frame)));
    } catch (const RequestError &error) {
        return Reply::serialize(Reply::error(error.what()));
    } catch (const std::exception &error) {
        Log::error(std::string("request failed: ") + error.what());
        return Reply::serialize(Reply::error(error.what()));
    }
}

std::vector<std::string> Dispatcher::operations() const
{
    std::vector<std::string> names;
    for (const auto &[name, handler] : handlers_)
        names.push_back(name);
    return names;
}

} // namespace ravlo::helper
