#include "TestBatchEndpoint.h"

#include "BatchChecks.h"
#include "services/testing/RequestHold.h"
#include "services/testing/TestTlsServer.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace ravlo::testing {

namespace {

const std::string kBatchPath = "/batch";

QString requestLine(const httplib::Request &request)
{
    return QString::fromStdString(request.method + ' ' + request.path);
}

} // namespace

struct TestBatchEndpoint::Private {
    // Everything below `mutex` is guarded by it; `changed` tells of the end of the endpoint.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Reply> scripts;
    std::vector<Batch> batches;
    QStringList violations;
    bool stopping = false;

    RequestHold hold; // every batch asks it
    std::unique_ptr<TestTlsServer> server;

    void start();
    void stop();
    void handle(const httplib::Request &request, httplib::Response &response);
    Reply nextReply();
};

void TestBatchEndpoint::Private::start()
{
    server = std::make_unique<TestTlsServer>(
        "The test batch endpoint",
        [this](const httplib::Request &request, httplib::Response &response) { handle(request, response); });
}

void TestBatchEndpoint::Private::stop()
{
    {
        const std::lock_guard lock(mutex);
        stopping = true; // held and delayed batches are answered at once
    }
    changed.notify_all();
    hold.stop();
    if (server)
        server->stop();
}

void TestBatchEndpoint::Private::handle(const httplib::Request &request, httplib::Response &response)
{
    if (request.method != "POST" || request.path != kBatchPath) {
        const std::lock_guard lock(mutex);
        violations.append(QStringLiteral("a request other than a batch: ") + requestLine(request));
        response.status = 404;
        return;
    }
    Batch batch;
    batch.contentType = QByteArray::fromStdString(request.get_header_value("Content-Type"));
    batch.body = QByteArray::fromStdString(request.body);
    QStringList found = batchViolations(batch.body, batch.json);
    if (batch.contentType.isEmpty())
        found.prepend(QStringLiteral("the request has no Content-Type"));
    else if (!batch.contentType.startsWith("application/json"))
        found.prepend(QStringLiteral("the Content-Type is \"%1\", not \"application/json\"")
                          .arg(QString::fromLatin1(batch.contentType)));

    std::unique_lock lock(mutex);
    const Reply reply = nextReply(); // scripted replies go to batches in the order they arrive
    batch.status = reply.status;
    batches.push_back(std::move(batch));
    for (const QString &breach : std::as_const(found))
        violations.append(QStringLiteral("batch %1, %2").arg(batches.size()).arg(breach));
    lock.unlock();
    hold.holdIfArmed();
    lock.lock();
    changed.wait_for(lock, reply.delay, [this] { return stopping; });
    response.status = reply.status;
    response.set_content(reply.body.toStdString(), "application/json");
}

TestBatchEndpoint::Reply TestBatchEndpoint::Private::nextReply()
{
    if (scripts.empty())
        return Reply{};
    Reply reply = std::move(scripts.front());
    scripts.pop_front();
    return reply;
}

TestBatchEndpoint::TestBatchEndpoint() : d(std::make_unique<Private>())
{
    try {
        d->start();
    } catch (...) {
        d->stop();
        throw;
    }
}

TestBatchEndpoint::~TestBatchEndpoint()
{
    d->stop();
}

QString TestBatchEndpoint::address() const
{
    return d->server->address();
}

QString TestBatchEndpoint::batchUrl() const
{
    return address() + QString::fromStdString(kBatchPath);
}

QString TestBatchEndpoint::caFile() const
{
    return d->server->caFile();
}

void TestBatchEndpoint::script(Reply reply)
{
    const std::lock_guard lock(d->mutex);
    d->scripts.push_back(std::move(reply));
}

void TestBatchEndpoint::hold()
{
    d->hold.arm();
}

bool TestBatchEndpoint::waitUntilHeld()
{
    return d->hold.waitUntilHeld();
}

void TestBatchEndpoint::release()
{
    d->hold.release();
}

std::vector<TestBatchEndpoint::Batch> TestBatchEndpoint::batches() const
{
    const std::lock_guard lock(d->mutex);
    return d->batches;
}

QStringList TestBatchEndpoint::violations() const
{
    const std::lock_guard lock(d->mutex);
    return d->violations;
}

void TestBatchEndpoint::clear()
{
    const std::lock_guard lock(d->mutex);
    d->batches.clear();
    d->violations.clear();
}

} // namespace ravlo::testing
