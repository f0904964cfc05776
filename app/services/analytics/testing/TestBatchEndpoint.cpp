#include "TestBatchEndpoint.h"

#include "BatchChecks.h"
#include "services/testing/TestTlsServer.h"

#include <httplib.h>

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace ravlo::testing {

namespace {

// Long enough for any request on a machine that is busy with other work.
constexpr std::chrono::seconds kHoldArrivalBound{60};

const std::string kBatchPath = "/batch";

QString requestLine(const httplib::Request &request)
{
    return QString::fromStdString(request.method + ' ' + request.path);
}

} // namespace

struct TestBatchEndpoint::Private {
    // Everything below `mutex` is guarded by it; `changed` tells of a release, a held batch's
    // arrival and the end of the endpoint.
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Reply> scripts;
    bool holdNext = false;
    bool holding = false; // a batch is held now
    bool released = false;
    std::vector<Batch> batches;
    QStringList violations;
    bool stopping = false;

    std::unique_ptr<TestTlsServer> server;

    void start();
    void stop();
    void handle(const httplib::Request &request, httplib::Response &response);
    void holdIfAsked(std::unique_lock<std::mutex> &lock);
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
    holdIfAsked(lock);
    changed.wait_for(lock, reply.delay, [this] { return stopping; });
    response.status = reply.status;
    response.set_content(reply.body.toStdString(), "application/json");
}

void TestBatchEndpoint::Private::holdIfAsked(std::unique_lock<std::mutex> &lock)
{
    if (!holdNext)
        return;
    holdNext = false;
    holding = true;
    released = false;
    changed.notify_all();
    changed.wait(lock, [this] { return released || stopping; });
    holding = false;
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
    const std::lock_guard lock(d->mutex);
    d->holdNext = true;
}

// Waits on the endpoint's condition, and runs the calling thread's event loop in between when
// there is one, so that a client whose request starts from that loop can send it.
bool TestBatchEndpoint::waitUntilHeld()
{
    const auto deadline = std::chrono::steady_clock::now() + kHoldArrivalBound;
    std::unique_lock lock(d->mutex);
    while (!d->holding) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        d->changed.wait_for(lock, std::chrono::milliseconds(10), [this] { return d->holding; });
        if (!d->holding && QCoreApplication::instance()) {
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            lock.lock();
        }
    }
    return true;
}

void TestBatchEndpoint::release()
{
    {
        const std::lock_guard lock(d->mutex);
        d->holdNext = false; // a hold whose batch has not come yet is given up
        d->released = true;
    }
    d->changed.notify_all();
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
