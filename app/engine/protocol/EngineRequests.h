#pragma once

#include "DaemonClient.h"
#include "JSONValue.h"
#include "JsonReader.h"
#include "Param.h"
#include "RequestError.h"

#include "clock/Clock.h"
#include "outcome/Result.h"
#include "tasks/Tasks.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace ravlo {

class Telemetry;

// The requests to the engine: each one writes its envelope and runs the blocking round trip
// on Pool::engine, and hands back a QFuture whose result is made on the GUI thread; the
// requester continues with
//     continueOn(requests.request("warm_up", {}), context, [](EngineRequests::Reply<JSONValue::Object> reply) { ... });
// which runs on `context`'s thread, and not at all once `context` (or this object) is gone.
// A round trip is never cancelled. Failures arrive as a RequestError value, never as an
// exception.
//
// Transport failures go to telemetry as "request_failed" with their kind and the request's
// limit, throttled: a failure of the same kind as the last reported one is reported again only
// kFailureReportInterval after that report, and any finished round trip (whatever the engine
// answered) clears the record.
//
// Lives on the GUI thread and is used only there; the clock and the telemetry must outlive it.
class EngineRequests : public QObject {
    Q_OBJECT
public:
    template <typename T> using Reply = Result<T, RequestError>;

    // The last transport failure reported to telemetry: its kind ("not_running", "timeout")
    // and when it was reported, on the clock.
    struct IPCFailure {
        QString kind;
        Clock::Instant at;
        friend bool operator==(const IPCFailure &, const IPCFailure &) = default;
    };

    // The time limit of a request unless its requester says otherwise, in seconds.
    static constexpr double kRequestTimeoutS = 120;
    // A failure of the same kind as the last reported one is reported again only this long
    // after that report.
    static constexpr std::chrono::seconds kFailureReportInterval{600};

    EngineRequests(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent = nullptr);
    ~EngineRequests() override;

    const DaemonClient &client() const { return client_; }
    const std::optional<IPCFailure> &lastIPCFailure() const { return lastIPCFailure_; }

    // Sends one request and answers the reply bytes exactly as received, unchecked. Fails with
    // the writer's error (nothing sent, nothing reported) or the transport's ClientError
    // (notRunning, timedOut), which is reported as described above. `timeoutS` is in seconds,
    // at least 1.
    QFuture<Reply<QByteArray>> rawRequest(const QString &op, const Param::Object &params, double timeoutS);

    // rawRequest, check, then the whole reply as a dictionary of values ("ok" and "error"
    // included).
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params,
                                              double timeoutS = kRequestTimeoutS);

    // rawRequest, check, then the whole reply decoded as `Record` (HistoryReply,
    // DictionaryReply, CandidatesReply, ...: any type with `static Record read(JsonReader &)`).
    template <typename Record>
    QFuture<Reply<Record>> request(const QString &op, const Param::Object &params, double timeoutS);

    // Reads the reply envelope: nothing when "ok" is true; ClientError::engine with the reply's
    // "error" text (or "unknown engine error") when it is false; the decoder's error when the
    // reply is not an object, "ok" is missing or not a Boolean, or "error" is not a string.
    static std::optional<RequestError> check(const QByteArray &reply);

    // A raw reply checked, then decoded as `Record`: the transport's error, the envelope's, or
    // the decoder's as a RequestError::decoding.
    template <typename Record> static Reply<Record> decoded(const Reply<QByteArray> &raw);

    // The analytics kind of a failure: "not_running", "timeout", or "server_error" for every
    // other error.
    static QString ipcKind(const RequestError &error);

private:
    // Checks the raw reply and decodes it with `decode` (bytes -> Result<T, QString>).
    template <typename T, typename Decode> static Reply<T> checkedDecode(const Reply<QByteArray> &raw, Decode decode);

    // Keeps the failure record up to date after a round trip and reports what is due.
    Reply<QByteArray> settle(const Result<QByteArray, DaemonClient::ClientError> &outcome, double timeoutS);
    void noteTransportFailure(const RequestError &error, double timeoutS);

    const DaemonClient client_;
    Clock &clock_;
    Telemetry &telemetry_;
    std::optional<IPCFailure> lastIPCFailure_;
};

template <typename T, typename Decode>
EngineRequests::Reply<T> EngineRequests::checkedDecode(const Reply<QByteArray> &raw, Decode decode)
{
    if (!raw)
        return raw.error();
    if (std::optional<RequestError> failure = check(raw.value()))
        return *std::move(failure);
    Result<T, QString> decoded = decode(raw.value());
    if (!decoded)
        return RequestError::decoding(decoded.error());
    return std::move(decoded).value();
}

template <typename Record> EngineRequests::Reply<Record> EngineRequests::decoded(const Reply<QByteArray> &raw)
{
    return checkedDecode<Record>(raw, [](const QByteArray &reply) { return JsonReader::decode<Record>(reply); });
}

template <typename Record>
QFuture<EngineRequests::Reply<Record>> EngineRequests::request(const QString &op, const Param::Object &params,
                                                               double timeoutS)
{
    return continueOn(rawRequest(op, params, timeoutS), this,
                      [](const Reply<QByteArray> &raw) { return decoded<Record>(raw); });
}

} // namespace ravlo
