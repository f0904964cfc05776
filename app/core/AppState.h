#pragma once

#include "Telemetry.h"

#include "clock/Clock.h"
#include "engine/DaemonClient.h"
#include "engine/JSONValue.h"
#include "engine/JsonReader.h"
#include "engine/Param.h"
#include "engine/RequestError.h"
#include "engine/Result.h"

#include <QByteArray>
#include <QFuture>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace ravlo {

class DaemonSupervisor;

// The one model object of the application, on the GUI thread.
//
// For now it carries the conversation with the engine: the socket client, the record of
// transport failures that feeds the "request_failed" event, and the request functions every
// other component uses. The whole-dictation work completes it with the published state, the
// components it owns and the dictation operations.
//
// Requests: rawRequest() and both request() functions write the envelope and run the
// blocking round trip on the thread pool, and hand back a QFuture whose result is made on the
// GUI thread; the requester continues with
//     state.request("warm_up", {}).then(context, [](AppState::Reply<JSONValue::Object> reply) { ... });
// which runs on `context`'s thread, and not at all once `context` is gone. A round trip is
// never cancelled. Failures arrive as a RequestError value, never as an exception.
class AppState : public QObject {
    Q_OBJECT
public:
    template <typename T> using Reply = Result<T, RequestError>;

    // The last transport failure reported to analytics: its kind ("not_running", "timeout")
    // and when it was reported, on the state's clock.
    struct IPCFailure {
        QString kind;
        Clock::Instant at;
        friend bool operator==(const IPCFailure &, const IPCFailure &) = default;
    };

    // The default time limit of a request, in seconds.
    static constexpr double standardTimeoutS = 120;
    // A failure of the same kind as the last reported one is reported again only this long
    // after that report.
    static constexpr std::chrono::seconds failureReportInterval{600};

    // `clock` and `telemetry` must outlive the state object.
    AppState(DaemonClient client, Clock &clock, Telemetry &telemetry, QObject *parent = nullptr);

    // The client of the engine a supervisor launches: its socket, and as the expected peer the
    // pid of the engine this application started (EngineIdentity).
    static DaemonClient engineClient(const DaemonSupervisor &supervisor);

    const DaemonClient &client() const { return client_; }
    const std::optional<IPCFailure> &lastIPCFailure() const { return lastIPCFailure_; }

    // Sends one request and answers the reply bytes exactly as received, unchecked. Fails with
    // the writer's error (nothing sent, nothing reported) or the transport's ClientError
    // (notRunning, timedOut), which is reported as "request_failed" unless a failure of the
    // same kind was reported less than 600 s before; any finished round trip clears that
    // record. `timeoutS` is in seconds, at least 1.
    QFuture<Reply<QByteArray>> rawRequest(const QString &op, const Param::Object &params, double timeoutS);

    // Reads the reply envelope: nothing when "ok" is true; ClientError::engine with the reply's
    // "error" text (or "unknown engine error") when it is false; the decoder's error when the
    // reply is not an object, "ok" is missing or not a Boolean, or "error" is not a string.
    static std::optional<RequestError> check(const QByteArray &reply);

    // rawRequest, check, then the whole reply as a dictionary of values ("ok" and "error"
    // included).
    QFuture<Reply<JSONValue::Object>> request(const QString &op, const Param::Object &params,
                                              double timeoutS = standardTimeoutS);

    // rawRequest, check, then the whole reply decoded as `Record` (HistoryReply,
    // DictionaryReply, CandidatesReply, ...: any type with `static Record read(JsonReader &)`).
    template <typename Record>
    QFuture<Reply<Record>> request(const QString &op, const Param::Object &params, double timeoutS);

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
AppState::Reply<T> AppState::checkedDecode(const Reply<QByteArray> &raw, Decode decode)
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

template <typename Record>
QFuture<AppState::Reply<Record>> AppState::request(const QString &op, const Param::Object &params, double timeoutS)
{
    return rawRequest(op, params, timeoutS).then(this, [](const Reply<QByteArray> &raw) {
        return checkedDecode<Record>(raw, [](const QByteArray &reply) { return JsonReader::decode<Record>(reply); });
    });
}

} // namespace ravlo
