/*
 * Serves GET requests over TLS with bodies of a chosen size and framing, made of the repeating
 * alphabet. The address functions encode the size and framing in a URL, which answer() decodes to
 * pick a content provider; the provider then calls writePiece() until the body ends. The sent
 * counter and the stopping flag are atomic because they are shared between the server's handlers
 * and the owner's calls.
 */
#include "BodyServer.h"

#include "services/testing/TestTlsServer.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <string>

namespace ravlo::net::testing {
namespace {

constexpr qint64 kPieceBytes = 16 * 1024;
constexpr int kPatternPeriod = 26;
const char kEndlessPath[] = "/endless";
const char kBytesPath[] = "/bytes/";

// One piece of the pattern, from any offset: the bytes of the pattern from offset % period on.
const std::string &patternPiece()
{
    // One period longer than a piece, so a full piece can be read from any starting letter. Offset
    // 16384 starts at 16384 % 26 = 4, the letter e.
    static const std::string piece = [] {
        std::string made;
        for (qint64 i = 0; i < kPieceBytes + kPatternPeriod; ++i)
            made.push_back(char('a' + i % kPatternPeriod));
        return made;
    }();
    return piece;
}

// Used both to build addresses and to decode them, so the two sides agree on the spelling.
const char *framingName(BodyServer::Framing framing)
{
    switch (framing) {
    case BodyServer::Framing::contentLength:
        return "length";
    case BodyServer::Framing::chunked:
        return "chunked";
    case BodyServer::Framing::untilClose:
        return "close";
    }
    return "";
}

} // namespace

struct BodyServer::Private {
    void answer(const httplib::Request &request, httplib::Response &response);
    // Writes the piece of a body of `total` bytes that starts at `offset`; false when the
    // client has gone or the server stops.
    bool writePiece(httplib::DataSink &sink, qint64 offset, qint64 total);

    std::atomic<qint64> sent = 0;
    std::atomic<bool> stopping = false;
    // Last: stopped, and its threads ended, before the counters go.
    std::unique_ptr<ravlo::testing::TestTlsServer> server;
};

bool BodyServer::Private::writePiece(httplib::DataSink &sink, qint64 offset, qint64 total)
{
    // The last piece is shorter: a total of 20000 goes out as 16384 and then 3616 bytes.
    const qint64 length = std::min(kPieceBytes, total - offset);
    if (stopping || !sink.write(patternPiece().data() + offset % kPatternPeriod, size_t(length)))
        return false;
    sent += length;
    return true;
}

void BodyServer::Private::answer(const httplib::Request &request, httplib::Response &response)
{
    // Stays negative when no path matches, which gives the 404 below; zero is a valid, empty body.
    qint64 total = -1;
    if (request.path == kEndlessPath)
        total = kMostBytes;
    else if (request.path.rfind(kBytesPath, 0) == 0)
        total = QByteArray::fromStdString(request.path.substr(sizeof kBytesPath - 1)).toLongLong();
    const std::string framing = request.get_param_value("framing");
    if (request.method != "GET" || total < 0) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    const char *type = "application/octet-stream";
    // Captures by value, since the provider runs after answer() has returned. With no length
    // announced, it must itself call done() at the total.
    const auto withoutLength = [this, total](size_t offset, httplib::DataSink &sink) {
        if (qint64(offset) >= total) {
            sink.done();
            return true;
        }
        return writePiece(sink, qint64(offset), total);
    };
    if (framing == framingName(Framing::contentLength)) {
        response.set_content_provider(size_t(total), type,
                                      [this, total](size_t offset, size_t, httplib::DataSink &sink) {
                                          return writePiece(sink, qint64(offset), total);
                                      });
    } else if (framing == framingName(Framing::chunked)) {
        response.set_chunked_content_provider(type, withoutLength);
    } else {
        // Without a length or chunks, only closing the connection marks the end. A missing or
        // unknown framing also lands here.
        response.set_content_provider(type, withoutLength);
    }
}

BodyServer::BodyServer() : d(std::make_unique<Private>())
{
    // Writing to a connection the client has cut off would otherwise kill the whole process by
    // signal.
    std::signal(SIGPIPE, SIG_IGN);
    d->server = std::make_unique<ravlo::testing::TestTlsServer>(
        "the body server",
        [this](const httplib::Request &request, httplib::Response &response) { d->answer(request, response); });
}

BodyServer::~BodyServer()
{
    // Set before stop(), so that a handler in the middle of a long body fails at its next piece
    // instead of writing on.
    d->stopping = true;
    d->server->stop();
}

QString BodyServer::caFile() const
{
    return d->server->caFile();
}

QUrl BodyServer::addressOf(qint64 bytes, Framing framing) const
{
    return QUrl(QStringLiteral("%1%2%3?framing=%4")
                    .arg(d->server->address(), QLatin1String(kBytesPath))
                    .arg(bytes)
                    .arg(QLatin1String(framingName(framing))));
}

QUrl BodyServer::endlessAddress(Framing framing) const
{
    return QUrl(QStringLiteral("%1%2?framing=%3")
                    .arg(d->server->address(), QLatin1String(kEndlessPath), QLatin1String(framingName(framing))));
}

// Matches what the server sends for the same size, byte for byte.
QByteArray BodyServer::bodyOf(qint64 bytes)
{
    QByteArray body;
    body.reserve(bytes);
    for (qint64 i = 0; i < bytes; ++i)
        body.append(char('a' + i % kPatternPeriod));
    return body;
}

// A running total over all requests, counting bytes the sink accepted, which can exceed what the
// client has read.
qint64 BodyServer::bytesSent() const
{
    return d->sent;
}

} // namespace ravlo::net::testing
