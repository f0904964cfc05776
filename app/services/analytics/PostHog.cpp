#include "PostHog.h"

#include "Allowed.h"
#include "Event.h"
#include "EventObject.h"

#include "base/DictationLog.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/Preferences.h"
#include "services/net/Https.h"

#include "clock/Timer.h"
#include "tasks/Tasks.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <set>

namespace ravlo::analytics {
namespace {

const QString kInstallIdKey = QStringLiteral("ai.corvanel.app.install_id");
const QString kSpoolName = QStringLiteral("telemetry-spool.json");

QString newInstallId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// The stored install id; none when the preference is missing or holds no text.
std::optional<QString> storedInstallId(const Preferences &preferences)
{
    const QJsonValue stored = preferences.value(kInstallIdKey);
    if (!stored.isString() || stored.toString().isEmpty())
        return std::nullopt;
    return stored.toString();
}

// The names an event object may carry: the vocabulary's, and the alias event.
bool isKnownEvent(const QString &name)
{
    static const std::set<QString> names = [] {
        std::set<QString> all{EventObject::createAliasEvent()};
        for (const Event event : allEvents())
            all.insert(eventName(event));
        return all;
    }();
    return names.contains(name);
}

// Adds `properties` to an event's "properties", replacing members of the same name. A number
// that is not finite has no JSON form (it would travel as null), so it is left out.
void addProperties(QJsonObject &into, const TelemetryProperties &properties)
{
    for (const auto &[key, value] : properties) {
        if (const double *number = std::get_if<double>(&value)) {
            if (std::isfinite(*number))
                into.insert(key, *number);
        } else if (const bool *flag = std::get_if<bool>(&value)) {
            into.insert(key, *flag);
        } else {
            into.insert(key, std::get<QString>(value));
        }
    }
}

// The properties of a stored event as values again; members of any other JSON type are left
// out.
TelemetryProperties telemetryProperties(const QJsonObject &properties)
{
    TelemetryProperties values;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (it->isDouble())
            values.emplace(it.key(), it->toDouble());
        else if (it->isBool())
            values.emplace(it.key(), it->toBool());
        else if (it->isString())
            values.emplace(it.key(), it->toString());
    }
    return values;
}

QString textMember(const QJsonObject &object, const QString &name)
{
    return object.value(name).toString();
}

// An event of the spool rebuilt as this client writes one, its properties allow-listed again,
// so that a spool from another build, or one changed on disk, sends nothing a recorded event
// could not. None for anything that is no event object.
std::optional<QJsonObject> restoredEvent(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject stored = value.toObject();
    const QString name = textMember(stored, EventObject::eventMember());
    const QString distinctId = textMember(stored, EventObject::distinctIdMember());
    const QString timestamp = textMember(stored, EventObject::timestampMember());
    const QJsonValue properties = stored.value(EventObject::propertiesMember());
    if (!isKnownEvent(name) || distinctId.isEmpty() || timestamp.isEmpty() || !properties.isObject())
        return std::nullopt;
    QJsonObject kept{{EventObject::libraryProperty(), EventObject::libraryName()}};
    addProperties(kept, Allowed::scrub(telemetryProperties(properties.toObject())));
    QJsonObject event{{EventObject::eventMember(), name},
                      {EventObject::distinctIdMember(), distinctId},
                      {EventObject::timestampMember(), timestamp},
                      {EventObject::propertiesMember(), kept}};
    if (name == EventObject::createAliasEvent()) {
        const QString alias = textMember(stored, EventObject::aliasMember());
        if (alias.isEmpty())
            return std::nullopt;
        event.insert(EventObject::aliasMember(), alias);
    }
    return event;
}

// The events of the spool file; none when it is missing, unreadable or not a JSON array.
// Runs on the spool worker.
std::vector<QJsonObject> readSpoolFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    std::vector<QJsonObject> events;
    for (const QJsonValue &value : document.array())
        if (std::optional<QJsonObject> event = restoredEvent(value))
            events.push_back(std::move(*event));
    return events;
}

// Writes `events` into the spool file as one compact JSON array, or deletes the file when
// there are none. The spool holds the account's user id, so it is the user's alone
// (Paths::writePrivateFile: a private folder, a 0600 file written atomically). A failure leaves
// the old file; it is silent, as every spool problem is.
void writeSpoolFile(const QString &path, const std::vector<QJsonObject> &events)
{
    if (events.empty()) {
        QFile::remove(path);
        return;
    }
    QJsonArray array;
    for (const QJsonObject &event : events)
        array.append(event);
    (void)Paths::writePrivateFile(path, QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

// One batch request and its answer. Runs on the send worker.
PostHog::SendOutcome PostHog::sendBatch(const QUrl &url, const QString &apiKey, const std::vector<QJsonObject> &batch)
{
    QJsonArray events;
    for (const QJsonObject &event : batch)
        events.append(event);
    net::HttpsRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = {{"Content-Type", "application/json"}};
    request.body = QJsonDocument(QJsonObject{{QStringLiteral("api_key"), apiKey}, {QStringLiteral("batch"), events}})
                       .toJson(QJsonDocument::Compact);
    request.timeout = PostHog::kRequestTimeout;
    request.largestReplyBytes = PostHog::kLargestReplyBytes;
    const net::HttpsReply reply = net::send(request);
    return {reply.replied, reply.status, reply.problem};
}

QString PostHog::defaultSpoolPath()
{
    return Paths::dataFolder() + u'/' + kSpoolName;
}

PostHog::PostHog(Parts parts, QObject *parent)
    : QObject(parent), parts_(std::move(parts)), flushTimer_(parts_.clock.createTimer(this)),
      persistTimer_(parts_.clock.createTimer(this))
{
    spoolWorker_.setMaxThreadCount(1);
    sendWorker_.setMaxThreadCount(1);
    flushTimer_->setSingleShot(true);
    persistTimer_->setSingleShot(true);
    connect(flushTimer_, &Timer::timeout, this, [this] { flush({}); });
    connect(persistTimer_, &Timer::timeout, this, &PostHog::writeSpool);

    std::optional<QString> installId = storedInstallId(parts_.preferences);
    if (!installId) {
        installId = newInstallId();
        parts_.preferences.setValue(kInstallIdKey, *installId);
    }
    distinctId_ = *installId;
}

PostHog::~PostHog()
{
    shutdown();
}

void PostHog::configure(std::optional<QString> apiKey, std::optional<QString> host, bool enabled)
{
    if (stopped_)
        return;
    apiKey_ = apiKey && !apiKey->isEmpty() ? apiKey : std::nullopt;
    if (host)
        takeHost(*host);
    if (enabled && apiKey_)
        turnOn();
    else
        turnOff();
    qCInfo(Log::telemetry, "telemetry %s", enabled_ ? "on" : "off");
}

// Only an https address that parses replaces the one in use: one the service cannot be reached
// at would lose every event it is given.
void PostHog::takeHost(const QString &host)
{
    const QUrl url(host, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        url.hasQuery() || url.hasFragment()) {
        qCWarning(Log::telemetry, "telemetry host is not an https address; keeping the one in use");
        return;
    }
    QUrl batch = url;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    batch.setPath(path + QStringLiteral("/batch"));
    batchUrl_ = batch;
}

// Off to on restores the last run's spool; on stays on without restoring, which would queue
// the same events twice.
void PostHog::turnOn()
{
    if (!enabled_) {
        enabled_ = true;
        ++period_;
        restore();
    }
    if (!queue_.empty())
        scheduleFlush();
}

void PostHog::turnOff()
{
    if (enabled_)
        ++period_;
    enabled_ = false;
    restoring_ = false;
    spoolBehind_ = false;
    queue_.clear();
    flushTimer_->stop();
    persistTimer_->stop();
    deleteSpool();
}

void PostHog::setContext(const TelemetryProperties &properties)
{
    superProperties_ = Allowed::scrub(properties);
}

void PostHog::identify(const QString &userId)
{
    if (stopped_ || userId.isEmpty() || userId == distinctId_)
        return;
    const QString previous = std::exchange(distinctId_, userId);
    if (enabled())
        enqueue(EventObject::createAliasEvent(), {},
                {{EventObject::distinctIdMember(), userId}, {EventObject::aliasMember(), previous}});
}

void PostHog::forgetIdentity()
{
    distinctId_ = storedInstallId(parts_.preferences).value_or(newInstallId());
}

void PostHog::capture(const QString &event, const TelemetryProperties &properties)
{
    if (!enabled())
        return;
    if (!isKnownEvent(event) || event == EventObject::createAliasEvent()) {
        qCWarning(Log::telemetry).noquote()
            << QStringLiteral("the event \"%1\" is not in the analytics vocabulary; not recorded").arg(event);
        return;
    }
    enqueue(event, properties, {});
}

void PostHog::report(const QString &event, const QString &kind, const TelemetryProperties &properties)
{
    TelemetryProperties withKind = properties;
    withKind[QStringLiteral("error_kind")] = Allowed::errorKind(kind);
    capture(event, withKind);
}

bool PostHog::enabled() const
{
    return enabled_ && !stopped_;
}

// `extra` holds members of the event object itself; only the alias event has any.
void PostHog::enqueue(const QString &name, const TelemetryProperties &properties, const QJsonObject &extra)
{
    append({eventObject(name, properties, extra)}, false);
    persist();
    scheduleFlush();
}

QJsonObject PostHog::eventObject(const QString &name, const TelemetryProperties &properties,
                                 const QJsonObject &extra) const
{
    QJsonObject all{{EventObject::libraryProperty(), EventObject::libraryName()}};
    addProperties(all, superProperties_);
    addProperties(all, Allowed::scrub(properties));
    QJsonObject event{{EventObject::eventMember(), name},
                      {EventObject::distinctIdMember(), distinctId_},
                      {EventObject::timestampMember(), DictationLog::timestamp(parts_.clock.wallNow())},
                      {EventObject::propertiesMember(), all}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        event.insert(it.key(), it.value());
    return event;
}

// Adds events at the back (recorded) or the front (restored) of the queue, each with a
// sequence number of its own, and drops the oldest beyond kMaxQueued.
void PostHog::append(std::vector<QJsonObject> events, bool atFront)
{
    std::deque<Queued> added;
    for (QJsonObject &event : events)
        added.push_back({nextSequence_++, std::move(event)});
    queue_.insert(atFront ? queue_.begin() : queue_.end(), std::make_move_iterator(added.begin()),
                  std::make_move_iterator(added.end()));
    while (queue_.size() > kMaxQueued)
        queue_.pop_front();
}

std::vector<QJsonObject> PostHog::snapshot() const
{
    std::vector<QJsonObject> events;
    events.reserve(queue_.size());
    for (const Queued &queued : queue_)
        events.push_back(queued.event);
    return events;
}

// A spool write at most every kSpoolInterval, however many events are recorded.
void PostHog::persist()
{
    if (!enabled())
        return;
    const Clock::Instant now = parts_.clock.now();
    if (!lastPersisted_ || now - *lastPersisted_ >= kSpoolInterval) {
        writeSpool();
        return;
    }
    if (!persistTimer_->isActive())
        persistTimer_->start(kSpoolInterval - (now - *lastPersisted_));
}

// While the last run's spool is being read, a write would replace it before it has been
// restored: the write waits until the restored events have joined the queue.
void PostHog::writeSpool()
{
    if (!enabled())
        return;
    if (restoring_) {
        spoolBehind_ = true;
        return;
    }
    lastPersisted_ = parts_.clock.now();
    persistTimer_->stop(); // this write holds what it was waiting for
    continueOn(QtConcurrent::run(&spoolWorker_,
                                 [path = parts_.spoolPath, events = snapshot()] {
                                     writeSpoolFile(path, events);
                                     return true;
                                 }),
               this, [this](bool) { emit spoolWritten(); });
}

void PostHog::deleteSpool()
{
    continueOn(QtConcurrent::run(&spoolWorker_,
                                 [path = parts_.spoolPath] {
                                     writeSpoolFile(path, {});
                                     return true;
                                 }),
               this, [this](bool) { emit spoolWritten(); });
}

// shutdown()'s write, on the calling thread, once the spool worker has finished.
void PostHog::writeSpoolNow()
{
    writeSpoolFile(parts_.spoolPath, snapshot());
}

void PostHog::restore()
{
    restoring_ = true;
    restoreRead_ = QtConcurrent::run(&spoolWorker_, [path = parts_.spoolPath] { return readSpoolFile(path); });
    continueOn(restoreRead_, this, [this, period = period_](std::vector<QJsonObject> restored) {
        if (period == period_ && restoring_)
            finishRestore(std::move(restored));
    });
}

// The restored events go before those recorded since; the spool file stays as it is unless
// events were recorded meanwhile, and the next write replaces it.
void PostHog::finishRestore(std::vector<QJsonObject> restored)
{
    restoring_ = false;
    if (!restored.empty()) {
        qCInfo(Log::telemetry, "recovered %lld event(s) from the last run", static_cast<long long>(restored.size()));
        append(std::move(restored), true);
    }
    if (std::exchange(spoolBehind_, false))
        writeSpool();
    if (!queue_.empty())
        scheduleFlush();
}

bool PostHog::canSend() const
{
    return enabled() && apiKey_ && batchUrl_;
}

// The next flush after 5 s, doubled for each failed send in a row, at most 300 s. None while
// a send is in flight: its end schedules the next with the delay its answer sets.
void PostHog::scheduleFlush()
{
    if (!canSend() || queue_.empty() || sending_ || flushTimer_->isActive())
        return;
    const auto delay = std::min<std::chrono::seconds>(kFirstDelay * (1u << std::min(failures_, 6u)), kLongestDelay);
    flushTimer_->start(delay);
}

void PostHog::flush(std::function<void()> done)
{
    if (done)
        flushWaiters_.push_back(std::move(done));
    if (sending_)
        return; // the send in flight is this attempt
    if (!startSend())
        endFlushes();
}

// Sends the head of the queue; false when there is nothing to send or no way to send it.
bool PostHog::startSend()
{
    flushTimer_->stop();
    if (!canSend() || queue_.empty())
        return false;
    const std::size_t count = std::min(kBatchSize, queue_.size());
    std::vector<QJsonObject> batch;
    inFlight_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        batch.push_back(queue_[i].event);
        inFlight_.push_back(queue_[i].sequence);
    }
    std::sort(inFlight_.begin(), inFlight_.end());
    sending_ = true;
    const quint64 number = ++sendNumber_;
    send_ = QtConcurrent::run(&sendWorker_, [url = *batchUrl_, key = *apiKey_, batch = std::move(batch)] {
        return sendBatch(url, key, batch);
    });
    continueOn(send_, this, [this, number](const SendOutcome &outcome) { finishSend(number, outcome); });
    return true;
}

void PostHog::finishSend(quint64 send, const SendOutcome &outcome)
{
    if (!sending_ || send != sendNumber_)
        return; // already taken by shutdown()
    sending_ = false;
    if (outcome.replied && outcome.status >= 200 && outcome.status < 300) {
        removeSent();
        failures_ = 0;
    } else if (outcome.replied && outcome.status >= 400 && outcome.status < 500) {
        qCCritical(Log::telemetry, "telemetry batch refused (%d); dropping", outcome.status);
        removeSent();
        failures_ = 0;
    } else {
        ++failures_;
        if (!outcome.replied)
            qCDebug(Log::telemetry, "telemetry send failed: %s", qUtf8Printable(outcome.problem));
    }
    inFlight_.clear();
    if (!stopped_) {
        writeSpool();
        scheduleFlush();
    }
    endFlushes();
}

// Removes exactly the events of the batch sent. Events dropped from the queue meanwhile (by
// the cap, or by turning off) are not taken twice, and events recorded or restored meanwhile
// stay.
void PostHog::removeSent()
{
    std::erase_if(queue_, [this](const Queued &queued) {
        return std::binary_search(inFlight_.begin(), inFlight_.end(), queued.sequence);
    });
}

void PostHog::endFlushes()
{
    const std::vector<std::function<void()>> waiters = std::exchange(flushWaiters_, {});
    for (const std::function<void()> &done : waiters)
        done();
}

void PostHog::shutdown()
{
    if (stopped_)
        return;
    stopped_ = true;
    flushTimer_->stop();
    persistTimer_->stop();
    if (sending_) {
        send_.waitForFinished();
        finishSend(sendNumber_, send_.result());
    }
    spoolWorker_.waitForDone();
    if (restoring_) {
        std::vector<QJsonObject> restored = restoreRead_.result();
        restoring_ = false;
        if (!restored.empty())
            append(std::move(restored), true);
    }
    if (enabled_)
        writeSpoolNow();
    endFlushes();
}

} // namespace ravlo::analytics
