#pragma once

#include "DaemonClient.h"

#include <QString>

#include <optional>

namespace ravlo {

// Why a request to the engine failed, as handed to the requester on the GUI thread:
// - writer: the envelope could not be written (nothing was sent);
// - client: a DaemonClient::ClientError (notRunning or timedOut from the transport, engine
//   from the reply's "ok": false);
// - decoding: the reply could not be read as the expected record or object.
class RequestError {
public:
    enum class Kind { writer, client, decoding };

    static RequestError writer(QString text) { return {Kind::writer, placeholder(), std::move(text)}; }
    static RequestError client(DaemonClient::ClientError error)
    {
        QString text = error.errorDescription();
        return {Kind::client, std::move(error), std::move(text)};
    }
    static RequestError decoding(QString text) { return {Kind::decoding, placeholder(), std::move(text)}; }

    Kind kind() const { return kind_; }
    // Set exactly when kind() is client.
    std::optional<DaemonClient::ClientError> clientError() const
    {
        return kind_ == Kind::client ? std::optional(clientError_) : std::nullopt;
    }
    // Whether this is the client error of case `which`.
    bool is(DaemonClient::ClientError::Case which) const
    {
        return kind_ == Kind::client && clientError_.which() == which;
    }
    // Whether the request failed on its way to or from the engine (the engine not running, the
    // connection lost, no answer in time) rather than at a running engine.
    bool failedOnTheWay() const
    {
        return is(DaemonClient::ClientError::Case::notRunning) || is(DaemonClient::ClientError::Case::timedOut);
    }
    // The writer's or decoder's own text, or the client error's description.
    const QString &text() const { return text_; }
    // A sentence for the user: the client error's description, or the writer's or decoder's
    // text in a sentence that says what failed.
    QString userText() const;

    friend bool operator==(const RequestError &, const RequestError &) = default;

private:
    RequestError(Kind kind, DaemonClient::ClientError clientError, QString text)
        : kind_(kind), clientError_(std::move(clientError)), text_(std::move(text))
    {}

    // Held by the errors of the other kinds, so that equality compares like with like.
    static DaemonClient::ClientError placeholder() { return DaemonClient::ClientError::malformed(); }

    Kind kind_;
    DaemonClient::ClientError clientError_; // meaningful only for the client kind
    QString text_;
};

} // namespace ravlo
