/*
 * Carries requests to the engine and turns their outcomes into values or errors. rawRequest()
 * builds the envelope and makes the round trip on the thread pool, then returns to this object's
 * thread, where settle() updates the failure record and reports what is due; request() adds the
 * check and the decoding. The record is changed only in that continuation, so it needs no lock.
 */
#include "AppState.h"

#include "engine/DaemonSupervisor.h"
#include "engine/EngineIdentity.h"
#include "engine/ReplyEnvelope.h"
#include "engine/RequestEnvelope.h"
#include "tasks/Tasks.h"

#include <cmath>

namespace ravlo {

DaemonClient AppState::engineClient(const DaemonSupervisor &supervisor)
{
    // A function rather than a value: the pid is read when the function is called, so a client
    // made before the engine starts, or kept across a restart, still gets the current one.
    return DaemonClient(supervisor.socketPath(), []() -> std::optional<qint32> {
        if (const std::optional<pid_t> pid = EngineIdentity::shared().pid())
            return qint32(*pid);
        return std::nullopt;
    });
}

using ClientError = DaemonClient::ClientError;

AppState::AppState(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent)
    : QObject(parent), client_(std::move(client)), clock_(clock), telemetry_(telemetry)
{}

QFuture<AppState::Reply<QByteArray>> AppState::rawRequest(const QString &op, const Param::Object &params,
                                                          double timeoutS)
{
    // The envelope is written on the pool too: a "transcribe" carries megabytes of base64,
    // whose JSON writing would otherwise hold the GUI thread for tens of milliseconds.
    struct Outcome {
        std::optional<QString> writerError;
        // Only a placeholder when writerError is set, which is why the continuation has to look at
        // writerError first: otherwise a request that was never sent would be reported as
        // notRunning.
        Result<QByteArray, ClientError> transport = ClientError::notRunning();
    };
    // Captures copies and not `this`, so the state object may be destroyed while the round trip is
    // still running.
    return detached([client = client_, op, params, timeoutS] {
               Result<QByteArray, QString> envelope = RequestEnvelope::build(op, params);
               if (!envelope)
                   return Outcome{envelope.error()};
               return Outcome{std::nullopt, client.roundTrip(envelope.value(), timeoutS)};
           })
        .then(this, [this, timeoutS](const Outcome &outcome) -> Reply<QByteArray> {
            if (outcome.writerError)
                return RequestError::writer(*outcome.writerError); // nothing was sent or reported
            return settle(outcome.transport, timeoutS);
        });
}

std::optional<RequestError> AppState::check(const QByteArray &reply)
{
    // Reads only the envelope fields; a caller that wants the rest decodes the same bytes again.
    const Result<ReplyEnvelope, QString> envelope = JsonReader::decode<ReplyEnvelope>(reply);
    if (!envelope)
        return RequestError::decoding(envelope.error());
    if (envelope.value().ok)
        return std::nullopt;
    return RequestError::client(
        ClientError::engine(envelope.value().error.value_or(QStringLiteral("unknown engine error"))));
}

QFuture<AppState::Reply<JSONValue::Object>> AppState::request(const QString &op, const Param::Object &params,
                                                              double timeoutS)
{
    return rawRequest(op, params, timeoutS).then(this, [](const Reply<QByteArray> &raw) {
        return checkedDecode<JSONValue::Object>(raw, &JSONValue::decodeObject);
    });
}

QString AppState::ipcKind(const RequestError &error)
{
    if (error.is(ClientError::Case::notRunning))
        return QStringLiteral("not_running");
    if (error.is(ClientError::Case::timedOut))
        return QStringLiteral("timeout");
    return QStringLiteral("server_error");
}

AppState::Reply<QByteArray> AppState::settle(const Result<QByteArray, ClientError> &outcome, double timeoutS)
{
    if (outcome) {
        // Ends the current run of failures, so the next one is reported at once, even within the
        // 600 s. An engine reply with "ok" false also counts as success here, since it did arrive.
        lastIPCFailure_.reset();
        return outcome.value();
    }
    RequestError error = RequestError::client(outcome.error());
    noteTransportFailure(error, timeoutS);
    return error;
}

void AppState::noteTransportFailure(const RequestError &error, double timeoutS)
{
    const QString kind = ipcKind(error);
    const Clock::Instant now = clock_.now();
    // A dropped failure leaves the recorded time alone, so a lasting outage is still reported:
    // after a report at 0 s, a failure at 599 s is dropped and one at 600 s goes out. A failure of
    // another kind goes out at once and replaces the record.
    if (lastIPCFailure_ && lastIPCFailure_->kind == kind && now - lastIPCFailure_->at < failureReportInterval)
        return;
    lastIPCFailure_ = IPCFailure{kind, now};
    // The limit in whole milliseconds, halves rounded away from zero.
    const double durationMs = std::round(timeoutS * 1000);
    telemetry_.report(QStringLiteral("request_failed"), kind, {{QStringLiteral("duration_ms"), durationMs}});
}

} // namespace ravlo
