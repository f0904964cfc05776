/*
 * Answers HTTPS requests from a map of paths to a status and bytes, which the test changes while
 * the server runs. Each request is first counted, then looked up, both under one lock, so a test
 * sees whole entries and exact counts. The server calls back into the shared state, which
 * therefore exists before the server starts and until it has stopped.
 */
#include "FeedServer.h"

#include "services/testing/TestTlsServer.h"

#include <httplib.h>

#include <map>
#include <mutex>

namespace ravlo::updates::testing {

struct FeedServer::Private {
    struct File {
        int status = 200;
        QByteArray body;
    };

    void answer(const httplib::Request &request, httplib::Response &response);

    mutable std::mutex mutex; // guards files and counts
    std::map<QString, File> files;
    std::map<QString, int> counts;
    // Last: stopped, and its threads ended, before the files go.
    std::unique_ptr<ravlo::testing::TestTlsServer> server;
};

void FeedServer::Private::answer(const httplib::Request &request, httplib::Response &response)
{
    const QString path = QString::fromStdString(request.path);
    const std::lock_guard lock(mutex);
    // Counted before the lookup, so a request answered 404 counts too, as does one whose method is
    // not GET.
    ++counts[path];
    const auto file = files.find(path);
    if (request.method != "GET" || file == files.end()) {
        response.status = 404;
        response.set_content("not found", "text/plain");
        return;
    }
    response.status = file->second.status;
    response.set_content(file->second.body.toStdString(), "application/octet-stream");
}

FeedServer::FeedServer() : d(std::make_unique<Private>())
{
    d->server = std::make_unique<ravlo::testing::TestTlsServer>(
        "the feed server",
        [this](const httplib::Request &request, httplib::Response &response) { d->answer(request, response); });
}

FeedServer::~FeedServer()
{
    d->server->stop();
}

QString FeedServer::address() const
{
    return d->server->address();
}

QString FeedServer::caFile() const
{
    return d->server->caFile();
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
    // A path nobody asked for has no entry and reads as 0; find() adds none, unlike operator[].
    return count == d->counts.end() ? 0 : count->second;
}

} // namespace ravlo::updates::testing
