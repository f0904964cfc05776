#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <vector>

namespace ravlo::testing {

// A local analytics batch endpoint for tests: an HTTPS server on 127.0.0.1 that takes the
// analytics client's POST to "/batch" as a PostHog-compatible ingestion service does, answering
// 200 with {"status":1}.
//
// It records every batch (the parsed JSON body) and checks it as it arrives: the request's
// "Content-Type" is "application/json"; the body is an object of a text "api_key" and a "batch"
// array of 1 to 40 event objects; each event object has a text "event" that is an event of the
// vocabulary (or the client's alias event), a text "distinct_id" and "timestamp", an object
// "properties", and no other member ("alias" aside, in the alias event); every property key but
// "$lib" is an allowed key, every text value an allowed value, every value a number, a flag or a
// text, and "$lib" is "ravlo-linux". Each breach is kept as one sentence in violations(), so a
// test can assert that there were none.
// A request to any other method or path is answered 404 and is a violation too.
//
// Its certificate is signed by a certificate authority of its own (caFile(), for
// RAVLO_TEST_CA_FILE). A test can script the answers of the next batches (script) and keep the
// next batch waiting until it releases it (hold).
//
// Thread safety: every member may be called from any thread while the server's own threads
// answer requests; one mutex guards the endpoint's state.
class TestBatchEndpoint {
public:
    TestBatchEndpoint(); // the server answers once the constructor returns
    ~TestBatchEndpoint();
    TestBatchEndpoint(const TestBatchEndpoint &) = delete;
    TestBatchEndpoint &operator=(const TestBatchEndpoint &) = delete;

    QString address() const;  // "https://127.0.0.1:<port>" (no path): the client's host
    QString batchUrl() const; // address() + "/batch"
    QString caFile() const;   // the PEM file of the authority that signed the server's certificate

    // The answers of the next batches, in the order scripted (first in, first out), each taken by
    // a batch when it arrives; once they are used up, batches get the usual 200. A scripted batch
    // is recorded and checked as usual.
    struct Reply {
        int status = 200;
        QByteArray body = R"({"status":1})";
        std::chrono::milliseconds delay{0}; // how long the server waits before answering
    };
    void script(Reply reply);

    // The next batch waits in the server until release(); waitUntilHeld() returns once it has
    // arrived (false when none arrived within a generous bound). The held batch is recorded when
    // it arrives and, once released, answered with the reply it took then.
    void hold();
    bool waitUntilHeld();
    void release();

    struct Batch {
        QByteArray contentType; // the request's "Content-Type" header
        QByteArray body;        // as sent
        QJsonObject json;       // the body parsed; empty when it is not a JSON object
        int status = 0;         // the status it is answered with
    };
    std::vector<Batch> batches() const; // every POST to "/batch", in the order they arrived
    QStringList violations() const;     // every breach found, in the order found
    void clear();                       // forgets the batches and the violations

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ravlo::testing
