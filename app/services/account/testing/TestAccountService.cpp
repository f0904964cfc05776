/*
 * Answers HTTP requests on a local server, either with replies a test has queued for a method and
 * path or with what AccountBook works out from its records. Each request takes the same path
 * through handle(): it is logged, its secrets are noted, it waits if a hold was asked for, and
 * then a queued reply is used before the book is asked. The server's handlers and the test's calls
 * share the book, queues, log and hold target under one mutex. That mutex is let go during holds
 * and delays, so other calls can go on meanwhile.
 */
#include "TestAccountService.h"

#include "AccountBook.h"
#include "services/testing/RequestHold.h"
#include "services/testing/TestTlsServer.h"

#include <httplib.h>

#include <QRandomGenerator>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace ravlo::testing {

namespace {

using Target = std::pair<QByteArray, QString>; // method and path

QString newPublishableKey()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";
    QString key = QStringLiteral("sb_publishable_");
    // sizeof counts the terminating null, so one is taken off; the index then runs from 0 to 63
    // over the 64 characters.
    for (int i = 0; i < 31; ++i)
        key += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return key;
}

TestAccountService::Request logEntryOf(const httplib::Request &request)
{
    TestAccountService::Request entry;
    entry.method = QByteArray::fromStdString(request.method);
    entry.path = QString::fromStdString(request.path);
    // The query is cut from the raw target and so stays percent-encoded: "/x?a=b%20c" gives
    // "a=b%20c". Without a question mark it stays empty.
    if (const size_t question = request.target.find('?'); question != std::string::npos)
        entry.query = QString::fromStdString(request.target.substr(question + 1));
    // Header names are case-insensitive in HTTP, so they are lowered here and readers of the log
    // look them up in lower case.
    for (const auto &[name, value] : request.headers)
        entry.headers.emplace(QByteArray::fromStdString(name).toLower(), QByteArray::fromStdString(value));
    entry.body = QByteArray::fromStdString(request.body);
    return entry;
}

void fill(httplib::Response &response, int status, const QByteArray &body, const QByteArray &contentType,
          const QByteArray &location = {})
{
    response.status = status;
    if (!location.isEmpty())
        response.set_header("Location", location.toStdString());
    // With neither body nor type no content is set at all, so such a reply gets no Content-Type
    // from here.
    if (!body.isEmpty() || !contentType.isEmpty())
        response.set_content(body.toStdString(), contentType.isEmpty() ? "text/plain" : contentType.toStdString());
}

} // namespace

struct TestAccountService::Private {
    // Everything below `mutex` is guarded by it; `changed` tells of the end of the service.
    mutable std::mutex mutex;
    std::condition_variable changed;
    AccountBook book;
    // Replies for one target are used up in the order they were queued, one per request; after the
    // last, the book answers again.
    std::map<Target, std::deque<Reply>> scripts;
    std::optional<Target> holdTarget; // the next request to it is held
    std::vector<Request> log;
    bool stopping = false;

    RequestHold hold;
    std::unique_ptr<TestTlsServer> server;
    const QString key;

    // Members are initialised in the order they are declared, so book copies the key before it is
    // moved from. Declaring key above book would hand book a moved-from string.
    explicit Private(QString publishableKey) : book(publishableKey), key(std::move(publishableKey)) {}

    void start();
    void stop();
    void handle(const httplib::Request &request, httplib::Response &response);
    void holdIfAsked(std::unique_lock<std::mutex> &lock, const Request &entry);
    std::optional<Reply> takeScript(const Request &entry);
};

void TestAccountService::Private::start()
{
    // The handler captures this, so the server has to be stopped before this object goes away.
    server = std::make_unique<TestTlsServer>(
        "The test account service",
        [this](const httplib::Request &request, httplib::Response &response) { handle(request, response); });
}

void TestAccountService::Private::stop()
{
    {
        // Setting the flag under the mutex keeps a delayed handler from missing the notification
        // between its check and its wait. The lock ends before the server is stopped, because
        // handlers need the mutex to finish.
        const std::lock_guard lock(mutex);
        stopping = true; // held and delayed requests are answered at once
    }
    changed.notify_all();
    hold.stop();
    // There is no server yet when creating it threw and the constructor calls stop() to clean up.
    if (server)
        server->stop();
}

void TestAccountService::Private::handle(const httplib::Request &request, httplib::Response &response)
{
    const Request entry = logEntryOf(request);
    std::unique_lock lock(mutex);
    log.push_back(entry);
    book.noteSecretsOf(entry);
    // The mutex may be released in here, so queued replies and settings are read only afterwards:
    // what a test changes during the hold affects this answer, while the log already shows the
    // request.
    holdIfAsked(lock, entry);
    if (const std::optional<Reply> scripted = takeScript(entry)) {
        // The reply has already left the queue, so a second request arriving during the delay gets
        // the next one. The wait's result is ignored, as the reply is sent whether the delay ran
        // out or the service is stopping.
        changed.wait_for(lock, scripted->delay, [this] { return stopping; });
        fill(response, scripted->status, scripted->body, scripted->contentType);
        return;
    }
    const AccountBook::Answer answer = book.answer(entry);
    lock.unlock();
    fill(response, answer.status, answer.body, answer.contentType, answer.location);
}

void TestAccountService::Private::holdIfAsked(std::unique_lock<std::mutex> &lock, const Request &entry)
{
    if (!holdTarget || *holdTarget != Target(entry.method, entry.path))
        return;
    // Cleared before waiting, so a hold catches one request and a repeat of it passes straight
    // through.
    holdTarget.reset();
    // Blocking with the mutex held would lock out release(), which needs it before it can free
    // this request.
    lock.unlock();
    hold.holdIfArmed();
    lock.lock();
}

std::optional<TestAccountService::Reply> TestAccountService::Private::takeScript(const Request &entry)
{
    const auto queue = scripts.find({entry.method, entry.path});
    // A queue whose replies are used up stays in the map, so finding one does not mean it has a
    // reply.
    if (queue == scripts.end() || queue->second.empty())
        return std::nullopt;
    Reply reply = std::move(queue->second.front());
    queue->second.pop_front();
    return reply;
}

TestAccountService::TestAccountService() : d(std::make_unique<Private>(newPublishableKey()))
{
    // A destructor does not run for an object whose constructor threw, so the cleanup it would do
    // is done here.
    try {
        d->start();
    } catch (...) {
        d->stop();
        throw;
    }
}

TestAccountService::~TestAccountService()
{
    d->stop();
}

QString TestAccountService::address() const
{
    return d->server->address();
}

QString TestAccountService::caFile() const
{
    return d->server->caFile();
}

QString TestAccountService::publishableKey() const
{
    return d->key;
}

QString TestAccountService::addUser(const QString &email, const QString &password)
{
    const std::lock_guard lock(d->mutex);
    return d->book.records().addUser(email, password);
}

QString TestAccountService::passwordOf(const QString &email) const
{
    const std::lock_guard lock(d->mutex);
    const AccountRecords::User *user = d->book.records().userByEmail(email);
    return user ? user->password : QString();
}

QString TestAccountService::recoveryCodeFor(const QString &email) const
{
    const std::lock_guard lock(d->mutex);
    return d->book.records().recoveryCodeFor(email);
}

void TestAccountService::setExpiresIn(std::optional<double> seconds)
{
    const std::lock_guard lock(d->mutex);
    d->book.setExpiresIn(seconds);
}

void TestAccountService::setExternalProviders(const QJsonObject &external)
{
    const std::lock_guard lock(d->mutex);
    d->book.setExternalProviders(external);
}

void TestAccountService::setFeedUrl(const QJsonValue &url)
{
    const std::lock_guard lock(d->mutex);
    d->book.setFeedUrl(url);
}

void TestAccountService::setSignUpNeedsConfirmation(bool needed)
{
    const std::lock_guard lock(d->mutex);
    d->book.setSignUpNeedsConfirmation(needed);
}

void TestAccountService::setAuthorizeAnswer(AuthorizeAnswer answer, const QString &email)
{
    const std::lock_guard lock(d->mutex);
    d->book.setAuthorizeAnswer(answer, email);
}

void TestAccountService::script(const QByteArray &method, const QString &path, Reply reply)
{
    const std::lock_guard lock(d->mutex);
    d->scripts[{method, path}].push_back(std::move(reply));
}

void TestAccountService::hold(const QByteArray &method, const QString &path)
{
    const std::lock_guard lock(d->mutex);
    // Target and hold are set under one lock, so a handler that sees the target finds the hold
    // already armed.
    d->holdTarget = Target(method, path);
    d->hold.arm();
}

bool TestAccountService::waitUntilHeld()
{
    // Waits without the mutex, since the awaited request needs it to reach the hold.
    return d->hold.waitUntilHeld();
}

void TestAccountService::release()
{
    {
        const std::lock_guard lock(d->mutex);
        d->holdTarget.reset(); // a hold whose request has not come yet is given up
    }
    d->hold.release();
}

std::vector<TestAccountService::Request> TestAccountService::requests() const
{
    const std::lock_guard lock(d->mutex);
    // Hands out a copy, which the caller can read while new requests are being logged.
    return d->log;
}

std::vector<TestAccountService::Request> TestAccountService::requestsTo(const QString &path) const
{
    const std::lock_guard lock(d->mutex);
    std::vector<Request> matching;
    // The logged path has no query, so "/x" also matches a request for "/x?a=b", whatever its
    // method.
    std::copy_if(d->log.begin(), d->log.end(), std::back_inserter(matching),
                 [&](const Request &request) { return request.path == path; });
    return matching;
}

void TestAccountService::clearLog()
{
    const std::lock_guard lock(d->mutex);
    // Secrets are kept in the records, not in the log, so secretsIssued() still lists those of the
    // cleared requests.
    d->log.clear();
}

QStringList TestAccountService::secretsIssued() const
{
    const std::lock_guard lock(d->mutex);
    return d->book.records().secrets();
}

} // namespace ravlo::testing
