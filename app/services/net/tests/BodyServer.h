#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <memory>

namespace ravlo::net::testing {

// An HTTPS server on 127.0.0.1 that answers every GET with a body of a length the address
// names, sent with the framing the address names: a Content-Length, chunks, or bytes until the
// connection closes. It also serves a body that never ends, which stops only when the client
// hangs up (or, so that a client that never stops cannot keep a test running, at kMostBytes).
// Its certificate is signed by an authority of its own (caFile(), for RAVLO_TEST_CA_FILE).
//
// The server ignores SIGPIPE for the whole process, as the application does: a TLS write to a
// client that has hung up would otherwise end the test.
//
// Thread safety: every member may be called from the test's thread while the server's threads
// answer.
class BodyServer {
public:
    enum class Framing {
        contentLength, // "Content-Length: N" (an endless body announces kMostBytes)
        chunked,       // "Transfer-Encoding: chunked"
        untilClose,    // neither: the body ends when the server closes the connection, which it does
                       // at once only when the request says "Connection: close" (else at the end
                       // of its keep-alive time, 5 s)
    };

    static constexpr qint64 kMostBytes = 256LL * 1024 * 1024;

    BodyServer(); // answers once the constructor returns; throws std::runtime_error when it cannot start
    ~BodyServer();
    BodyServer(const BodyServer &) = delete;
    BodyServer &operator=(const BodyServer &) = delete;

    QString caFile() const;

    // Where a body of `bytes` bytes (bodyOf(bytes)) is served with `framing`.
    QUrl addressOf(qint64 bytes, Framing framing) const;
    // Where a body that does not end is served with `framing`.
    QUrl endlessAddress(Framing framing) const;

    // The bytes of every body: a fixed pattern, so that a client's copy can be compared.
    static QByteArray bodyOf(qint64 bytes);

    // How many body bytes the server has handed to its connections so far, all requests
    // together. Some of them may still be in the sockets' buffers, unread.
    qint64 bytesSent() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::net::testing
