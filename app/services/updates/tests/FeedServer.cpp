#include "FeedServer.h"

#include "services/account/testing/TestCertificates.h"
#include "testing/WaitUntil.h"

#include <QTemporaryDir>

#include <httplib.h>

#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace ravlo::updates::testing {

struct FeedServer::Private {
    struct File {
        int status = 200;
        QByteArray body;
    };

    mutable std::mutex mutex; // guards files and counts
    std::map<QString, File> files;
    std::map<QString, int> counts;

    QTemporaryDir folder;
    ravlo::testing::TestCertificateFiles certificates;
    std::unique_ptr<httplib::SSLServer> server;
    std::thread serving;
    std::atomic<bool> listenEnded = false;
    int port = 0;

    void start();
    void stop();
    void answer(const httplib::Request &request, httplib::Response &response);
};

void FeedServer::Private::start()
{
    if (!folder.isValid())
        throw std::runtime_error("the feed server could not make a temporary folder");
    certificates = ravlo::testing::makeTestCertificates(folder.path());
    server = std::make_unique<httplib::SSLServer>(certificates.certificate.toLocal8Bit().constData(),
                                                  certificates.privateKey.toLocal8Bit().constData());
    if (!server->is_valid())
        throw std::runtime_error("the feed server could not load its certificate");
    server->Get(".*",
                [this](const httplib::Request &request, httplib::Response &response) { answer(request, response); });
    // The socket listens once bound: connections made from here on wait for the accepting thread.
    port = server->bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error("the feed server could not listen on a port of 127.0.0.1");
    serving = std::thread([this] {
        server->listen_after_bind();
        listenEnded = true;
    });
    // stop() takes effect only once the accepting loop runs.
    if (!waitUntil([this] { return server->is_running() || listenEnded; }, std::chrono::seconds(60)) ||
        !server->is_running())
        throw std::runtime_error("the feed server's accepting loop did not start");
}

void FeedServer::Private::stop()
{
    if (server)
        server->stop();
    if (serving.joinable())
        serving.join();
}

void FeedServer::Private::answer(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    const std::lock_guard lock(mutex);
    ++counts[path];
    const auto file = files.find(path);
    if (file == files.end()) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    response.status = file->second.status;
    response.set_content(file->second.body.toStdString(), "application/octet-stream");
}

FeedServer::FeedServer() : d(std::make_unique<Private>())
{
    try {
        d->start();
    } catch (...) {
        d->stop();
        throw;
    }
}

FeedServer::~FeedServer()
{
    d->stop();
}

QString FeedServer::address() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}

QString FeedServer::caFile() const
{
    return d->certificates.authority;
}

void FeedServer::serve(const QString &path, QByteArray body, int status)
{
    const std::lock_guard lock(d->mutex);
    d->files[path] = Private::File{status, std::move(body)};
}

void FeedServer::remove(const QString &path)
{
    const std::lock_guard lock(d->mutex);
    d->files.erase(path);
}

int FeedServer::requestsFor(const QString &path) const
{
    const std::lock_guard lock(d->mutex);
    const auto count = d->counts.find(path);
    return count == d->counts.end() ? 0 : count->second;
}

} // namespace ravlo::updates::testing
