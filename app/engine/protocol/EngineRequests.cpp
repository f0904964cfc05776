/*
 * Runs engine requests off the GUI thread and sorts out their results on it. rawRequest builds the
 * envelope and makes the round trip on the pool, then settle, back on this object's thread,
 * updates the failure record and reports through noteTransportFailure what is due. request adds
 * the reply check and the decoding on top. Errors inside a reply therefore never touch the failure
 * record, which follows the transport alone.
 */
#include "EngineRequests.h"

#include "ReplyEnvelope.h"
#include "RequestEnvelope.h"
#include "base/Telemetry.h"

#include <cmath>

namespace ravlo {

using ClientError = DaemonClient::ClientError;

EngineRequests::EngineRequests(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent)
    : QObject(parent), client_(std::move(client)), clock_(clock), telemetry_(telemetry)
{}

EngineRequests::~EngineRequests() = default;

QFuture<EngineRequests::Reply<QByteArray>> EngineRequests::rawRequest(const QString &op, const Param::Object &params,
                                                                      double timeoutS)
{
    // The envelope is written on the pool too: a "transcribe" carries megabytes of base64,
    // whose JSON writing would otherwise hold the GUI thread for tens of milliseconds.
    struct Outcome {
        std::optional<QString> writerError;
        // Only a starting value: when writerError is set, the transport result is not looked at.
        Result<QByteArray, ClientError> transport = ClientError::notRunning();
    };
    // The job captures copies and never this, so it can finish its round trip after this object is
    // gone. The continuation does use this, and so is bound to it as its context; that also keeps
    // lastIPCFailure_ on one thread without a lock.
    return continueOn(detached(Pool::engine,
                               [client = client_, op, params, timeoutS] {
                                   Result<QByteArray, QString> envelope = RequestEnvelope::build(op, params);
                                   if (!envelope)
                                       return Outcome{envelope.error()};
                                   return Outcome{std::nullopt, client.roundTrip(envelope.value(), timeoutS)};
                               }),
                      this, [this, timeoutS](const Outcome &outcome) -> Reply<QByteArray> {
                          if (outcome.writerError)
                              return RequestError::writer(*outcome.writerError); // nothing was sent or reported
                          return settle(outcome.transport, timeoutS);
                      });
}

QFuture<EngineRequests::Reply<JSONValue::Object>> EngineRequests::request(const QString &op,
                                                                          const Param::Object &params, double timeoutS)
{
    return continueOn(rawRequest(op, params, timeoutS), this, [](const Reply<QByteArray> &raw) {
        return checkedDecode<JSONValue::Object>(raw, &JSONValue::decodeObject);
    });
}

std::optional<RequestError> EngineRequests::check(const QByteArray &reply)
{
    // Only the envelope is decoded here; the callers decode the same bytes again for the full
    // record.
    const Result<ReplyEnvelope, QString> envelope = JsonReader::decode<ReplyEnvelope>(reply);
    if (!envelope)
        return RequestError::decoding(envelope.error());
    if (envelope.value().ok)
        return std::nullopt;
    // An error without words (absent, null or empty) still tells the user something.
    const std::optional<QString> &error = envelope.value().error;
    return RequestError::client(
        ClientError::engine(error && !error->isEmpty() ? *error : QStringLiteral("unknown engine error")));
}

QString EngineRequests::ipcKind(const RequestError &error)
{
    if (error.is(ClientError::Case::notRunning))
        return QStringLiteral("not_running");
    if (error.is(ClientError::Case::timedOut))
        return QStringLiteral("timeout");
    // Takes in writer and decoding errors as well as the engine's own; settle passes only
    // transport failures.
    return QStringLiteral("server_error");
}

EngineRequests::Reply<QByteArray> EngineRequests::settle(const Result<QByteArray, ClientError> &outcome,
                                                         double timeoutS)
{
    if (outcome) {
        // Clearing the record makes the next failure reportable at once, even if its kind was
        // reported a moment ago.
        lastIPCFailure_.reset();
        return outcome.value();
    }
    RequestError error = RequestError::client(outcome.error());
    noteTransportFailure(error, timeoutS);
    return error;
}

void EngineRequests::noteTransportFailure(const RequestError &error, double timeoutS)
{
    const QString kind = ipcKind(error);
    const Clock::Instant now = clock_.now();
    // With timeouts at 0, 300 and 600 seconds, the first and the last are reported: the skipped
    // one does not move the recorded time, and 600 is no longer below the interval. A failure of
    // another kind is reported at once and replaces the record, so the earlier kind would then be
    // due again too.
    if (lastIPCFailure_ && lastIPCFailure_->kind == kind && now - lastIPCFailure_->at < kFailureReportInterval)
        return;
    lastIPCFailure_ = IPCFailure{kind, now};
    // The limit in whole milliseconds, halves rounded away from zero.
    const double durationMs = std::round(timeoutS * 1000);
    // The duration is the limit the request was given, not the time that passed: 120 seconds is
    // sent as 120000, even when the connection was refused immediately.
    telemetry_.report(QStringLiteral("request_failed"), kind, {{QStringLiteral("duration_ms"), durationMs}});
}

} // namespace ravlo
