#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <vector>

// The one HTTPS helper of every network client of the application (the account client, and
// whatever else talks to a web service). One call sends one request and waits for its whole
// reply:
//
//     ravlo::net::HttpsRequest request;
//     request.method = "POST";
//     request.url = QUrl("https://example.supabase.co/auth/v1/token?grant_type=password");
//     request.headers = {{"Content-Type", "application/json"}, {"apikey", key}};
//     request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
//     request.largestReplyBytes = 256 * 1024;
//     const ravlo::net::HttpsReply reply = ravlo::net::send(request); // on a worker thread
//     if (!reply.replied) ... reply.problem ...; else ... reply.status, reply.body ...
//
// What it always does, with no switch to change it: only https addresses are fetched; TLS
// verification of the peer and of its host name is on; redirects are not followed (the caller
// reads a 3xx reply's "location" header); no cookie is kept; nothing of a request or a reply
// is logged, because they carry tokens and passwords; every reply is bounded: a body longer
// than the request's `largestReplyBytes` is stopped there, and the head is bounded by curl
// itself (300 KiB). The certificate authorities trusted are the system's, except that in an
// executable made for tests a test may name a PEM file of its own in the environment variable
// RAVLO_TEST_CA_FILE, which then replaces them (TestAuthorities.h).
namespace ravlo::net {

struct Header {
    QByteArray name;
    QByteArray value;
};

struct HttpsRequest {
    QByteArray method = "GET"; // "GET", "POST" or "PUT"; any other is refused before sending
    QUrl url;                  // https only
    std::vector<Header> headers;
    QByteArray body;                          // sent for every method but GET (empty: an empty body)
    std::chrono::milliseconds timeout{30000}; // the whole request, the connection included
    // The longest reply body the caller takes, in bytes: positive; each client states its own
    // (64 KiB when it does not). A reply that announces a longer body (Content-Length) is
    // refused as soon as its head arrives; one whose body grows past it, whatever its framing,
    // is stopped as the byte past it arrives, so no more than this is ever held. Either ends as
    // a failure in transport (`replied` false) whose problem says so, and as a warning in the
    // application's log (Log::app) with the address's scheme, host and port and the limit.
    qsizetype largestReplyBytes = 64 * 1024;
};

struct HttpsReply {
    bool replied = false; // false: the request failed in transport (or was refused), no HTTP reply
    int status = 0;
    std::vector<Header> headers; // names in lower case, in the order they arrived
    QByteArray body;
    QString problem; // when !replied: a sentence for the log (curl's error text, or the limit
                     // that the reply passed), never holding request headers or bodies

    // The value of the first header of that name (given in lower case), if there is one.
    std::optional<QByteArray> header(QByteArrayView lowerCaseName) const;
};

// Sends `request` and waits for the whole reply, at most `request.timeout` and
// `request.largestReplyBytes`. Blocking: call it on a worker thread, never on the GUI thread.
// Safe from many threads at once: each call has a connection of its own.
HttpsReply send(const HttpsRequest &request);

} // namespace ravlo::net
