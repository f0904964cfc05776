#pragma once

#include "EngineHandover.h"
#include "outcome/Result.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

// The only path to the engine process: one blocking request and reply over a fresh Unix-domain
// stream connection, with a time limit on every send and receive. The connection is handed to
// the engine over its handover (EngineHandover) when the engine this application started has
// one, which makes it the engine's by construction and marks it as the application's own;
// else it goes to the engine's socket, with a check that the process at the other end is the
// engine this application started.
//
// Wire framing, one exchange per connection: the request is one compact JSON object followed
// by a line feed; the reply is read until its last byte so far is a line feed or the engine
// closes the connection. Nothing is retried and no connection is kept between calls.
//
// An immutable value: copies are interchangeable. roundTrip() may run on several threads at
// once; it blocks, so it never runs on the GUI thread.
class DaemonClient {
public:
    // How a conversation with the engine failed. The transport raises only notRunning and
    // timedOut; the reply check raises engine with the engine's own text; malformed is part of
    // the vocabulary but raised by nothing (a reply that does not decode fails with the
    // decoder's own error).
    class ClientError {
    public:
        enum class Case { engine, notRunning, timedOut, malformed };

        static ClientError engine(QString text) { return {Case::engine, std::move(text)}; }
        static ClientError notRunning() { return {Case::notRunning, {}}; }
        static ClientError timedOut() { return {Case::timedOut, {}}; }
        static ClientError malformed() { return {Case::malformed, {}}; }

        Case which() const { return case_; }
        // The engine's own text (empty for the other cases).
        const QString &engineText() const { return engineText_; }
        // The engine's text for engine; a fixed sentence for the others.
        QString errorDescription() const;

        friend bool operator==(const ClientError &, const ClientError &) = default;

    private:
        ClientError(Case which, QString text) : case_(which), engineText_(std::move(text)) {}

        Case case_;
        QString engineText_;
    };

    // Answers the process id of the engine this application started, or nothing when none is
    // running. Called on the thread of roundTrip().
    using ExpectedPeer = std::function<std::optional<qint32>()>;
    // Answers the handover of the engine this application started, or null when there is none
    // (no engine runs, or it does not listen yet). Called on the thread of roundTrip().
    using Handover = std::function<std::shared_ptr<const EngineHandover>()>;

    // The longest socket path that fits Linux's sun_path with its terminating NUL, in bytes.
    static constexpr qsizetype maxSocketPathBytes = 107;

    // Without `expectedPeer` the peer is not checked (the application always supplies one);
    // without `handover` every connection goes to the socket.
    explicit DaemonClient(QString socketPath, ExpectedPeer expectedPeer = {}, Handover handover = {});

    const QString &socketPath() const { return socketPath_; }
    bool checksPeer() const { return static_cast<bool>(expectedPeer_); }

    // Sends `request` (the serialized envelope, without its line feed) and returns every byte
    // received, unchanged, final line feed included. `timeoutS` is in seconds; its whole
    // seconds limit each send and each receive separately (a limit below one second is taken
    // as one second, since zero would mean waiting for ever). Fails with notRunning (no
    // socket, path too long, nothing listening, a peer that is not our engine, a handover the
    // engine does not take, a failed send) or timedOut (a send or receive ran out of time, or
    // the engine closed without a byte).
    Result<QByteArray, ClientError> roundTrip(const QByteArray &request, double timeoutS) const;

private:
    // The connected socket for one exchange, its limits set, or notRunning.
    Result<int, ClientError> connect(double timeoutS) const;

    QString socketPath_;
    ExpectedPeer expectedPeer_;
    Handover handover_;
};

} // namespace ravlo
