#pragma once

#include "TestCertificates.h"

#include <httplib.h>

#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace ravlo::testing {

// An HTTPS server on 127.0.0.1 for the local services that tests run network clients against.
// It makes its certificates in a temporary folder of its own (caFile() is what a client trusts,
// through RAVLO_TEST_CA_FILE) and hands every GET, POST, PUT, PATCH and DELETE, whatever its
// path, to the one handler, which cpp-httplib calls on the server's own threads.
//
// The server answers once the constructor returns. The constructor throws std::runtime_error,
// its text beginning with `serviceName`, when the folder, the certificates, the port or the
// listening thread cannot be had.
class TestTlsServer {
public:
    TestTlsServer(const std::string &serviceName, httplib::Server::Handler handler);
    ~TestTlsServer(); // stop()
    TestTlsServer(const TestTlsServer &) = delete;
    TestTlsServer &operator=(const TestTlsServer &) = delete;

    // Ends the server: requests being answered are finished first, so a handler that waits must
    // be told to stop waiting before this is called. Safe to call more than once.
    void stop();

    int port() const { return port_; }
    QString address() const; // "https://127.0.0.1:<port>" (no path)
    QString caFile() const { return certificates_.authority; }

private:
    void start(const std::string &serviceName, httplib::Server::Handler handler);

    QTemporaryDir folder_;
    TestCertificateFiles certificates_;
    std::unique_ptr<httplib::SSLServer> server_;
    std::thread serving_;
    std::atomic<bool> listenEnded_ = false;
    int port_ = 0;
};

} // namespace ravlo::testing
