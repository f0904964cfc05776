#include "TestTlsServer.h"

#include <chrono>
#include <stdexcept>
#include <utility>

namespace ravlo::testing {

TestTlsServer::TestTlsServer(const std::string &serviceName, httplib::Server::Handler handler)
{
    // A constructor that throws gets no destructor call, and destroying a joinable std::thread
    // terminates the process, so a half-started server is stopped here first.
    try {
        start(serviceName, std::move(handler));
    } catch (...) {
        stop();
        throw;
    }
}

TestTlsServer::~TestTlsServer()
{
    stop();
}

void TestTlsServer::start(const std::string &serviceName, httplib::Server::Handler handler)
{
    if (!folder_.isValid())
        throw std::runtime_error(serviceName +
                                 " could not make a temporary folder: " + folder_.errorString().toStdString());
    try {
        certificates_ = makeTestCertificates(folder_.path());
    } catch (const std::exception &problem) {
        throw std::runtime_error(serviceName + ": " + problem.what());
    }
    server_ = std::make_unique<httplib::SSLServer>(certificates_.certificate.toLocal8Bit().constData(),
                                                   certificates_.privateKey.toLocal8Bit().constData());
    if (!server_->is_valid())
        throw std::runtime_error(serviceName + " could not load its certificate into its TLS server");
    server_->Get(".*", handler).Post(".*", handler).Put(".*", handler).Patch(".*", handler).Delete(".*", handler);
    // The socket listens once bound, so connections made from here on wait for the accepting thread.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error(serviceName + " could not listen on a port of 127.0.0.1");
    serving_ = std::thread([this] {
        server_->listen_after_bind();
        // listen_after_bind() blocks while the server runs, so this flag means it has returned;
        // without it the wait below would never end after a failed start.
        listenEnded_ = true;
    });
    // The server's stop() does nothing until its accepting loop has begun, so the server is
    // ready only then.
    while (!server_->is_running() && !listenEnded_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server_->is_running())
        throw std::runtime_error(serviceName + "'s server ended as soon as it started");
}

void TestTlsServer::stop()
{
    // The server must stop before the join, which otherwise waits forever on the accepting loop.
    if (server_)
        server_->stop();
    if (serving_.joinable())
        serving_.join();
}

QString TestTlsServer::address() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(port_);
}

} // namespace ravlo::testing
