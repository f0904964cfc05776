#include "ConfigPushes.h"

#include <tasks/Tasks.h>

namespace ravlo {

ConfigPushes::ConfigPushes(EngineRequests &requests, QObject *parent) : QObject(parent), requests_(requests)
{}

void ConfigPushes::push(Param::Object config, const QObject *context, Done done)
{
    queue_.push_back(Push{std::move(config), context, context != nullptr, std::move(done)});
    if (!sending_)
        sendNext();
}

void ConfigPushes::sendNext()
{
    if (queue_.empty()) {
        sending_ = false;
        return;
    }
    sending_ = true;
    const Param::Object params{{QStringLiteral("config"), queue_.front().config}};
    continueOn(requests_.request(QString::fromLatin1(kCommand), params), this,
               [this](const EngineRequests::Reply<JSONValue::Object> &reply) {
                   // The answer is handed on first, the next push sent after it: a reply may
                   // come back at once (the continuation then runs inside sendNext()), and the
                   // answers keep the order of the pushes. A push asked for from `done` queues
                   // behind those waiting, as sending_ still holds.
                   Push answered = std::move(queue_.front());
                   queue_.pop_front();
                   if (answered.done && (!answered.hasContext || answered.context))
                       answered.done(reply);
                   sendNext();
               });
}

} // namespace ravlo
