#include "DictationParts.h"

#include "clock/Clock.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "tasks/Tasks.h"

#include <QObject>
#include <QPromise>

namespace ravlo {

void EngineRequestsLink::send(const QString &op, const Param::Object &params)
{
    (void)requests_.request(op, params); // reply and failure ignored
}

QFuture<DictationEngine::Reply<JSONValue::Object>> EngineRequestsLink::request(const QString &op,
                                                                               const Param::Object &params)
{
    return requests_.request(op, params);
}

QFuture<DictationEngine::Reply<TranscriptionReply>> EngineRequestsLink::transcribe(const Param::Object &params)
{
    return requests_.request<TranscriptionReply>(QStringLiteral("transcribe"), params, kTranscribeTimeoutS);
}

// The wait ends at the first of three: the supervisor's engineListening, a "status" answered in
// any way (a reply, even an error reply, comes from a running engine), and the end of `within`.
// Its connections and timer live on one object of their own, a child of the supervisor, which
// goes when the wait ends.
QFuture<bool> EngineRequestsLink::engineBack(std::chrono::milliseconds within)
{
    auto *waiting = new QObject(&supervisor_);
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    const auto settle = [promise, waiting](bool back) {
        if (promise->future().isFinished())
            return;
        promise->addResult(back);
        promise->finish();
        waiting->deleteLater();
    };
    QObject::connect(&supervisor_, &DaemonSupervisor::engineListening, waiting, [settle] { settle(true); });
    clock_.singleShot(within, waiting, [settle] { settle(false); });
    continueOn(requests_.request(QStringLiteral("status"), {}), waiting,
               [settle](const Reply<JSONValue::Object> &reply) {
                   if (reply || !reply.error().failedOnTheWay())
                       settle(true);
               });
    return promise->future();
}

} // namespace ravlo
