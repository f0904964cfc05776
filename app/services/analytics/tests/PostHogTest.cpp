// The analytics client against the local batch endpoint over TLS, on a manual clock: when it
// sends and what, its back-off, its queue and spool across runs, consent and key, identity, and
// that no event is lost or sent twice. Every batch the endpoint receives keeps its rules.

#include "services/analytics/PostHog.h"
#include "services/analytics/testing/TestBatchEndpoint.h"

#include "base/Preferences.h"
#include "base/tests/LogCapture.h"

#include "clock/fake/ManualClock.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace ravlo::analytics {
namespace {

using namespace std::chrono_literals;
using ravlo::testing::TestBatchEndpoint;

constexpr std::chrono::seconds kBound{60};
const QString kKey = QStringLiteral("phc_test_project_key");
const QString kInstallIdKey = QStringLiteral("ai.corvanel.app.install_id");
const QString kRestarted = QStringLiteral("daemon_restarted");

// The test events are told apart by their "count": the n-th has count n.
TelemetryProperties numbered(int n)
{
    return {{QStringLiteral("count"), double(n)}};
}

std::vector<int> range(int from, int to)
{
    std::vector<int> numbers(std::size_t(std::max(0, to - from)));
    std::iota(numbers.begin(), numbers.end(), from);
    return numbers;
}

std::vector<int> joined(std::vector<int> first, const std::vector<int> &second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

std::vector<int> countsOf(const std::vector<QJsonObject> &events)
{
    std::vector<int> counts;
    for (const QJsonObject &event : events)
        counts.push_back(event.value("properties").toObject().value("count").toInt(-1));
    return counts;
}

std::vector<QJsonObject> objectsOf(const QJsonArray &array)
{
    std::vector<QJsonObject> objects;
    for (const QJsonValue &value : array)
        objects.push_back(value.toObject());
    return objects;
}

// An event object as a spool of an earlier run holds it.
QJsonObject storedEvent(const QString &name, int count)
{
    return {{"event", name},
            {"distinct_id", "0E7C8D1A-5B2F-4C3D-9E8F-A1B2C3D4E5F6"},
            {"timestamp", "2026-01-01T09:00:00Z"},
            {"properties", QJsonObject{{"$lib", "ravlo-linux"}, {"count", count}}}};
}

// A batch as the endpoint saw it: its answer and the counts of its events.
struct Sent {
    int status;
    std::vector<int> counts;
    friend bool operator==(const Sent &, const Sent &) = default;
    friend void PrintTo(const Sent &sent, std::ostream *out)
    {
        *out << sent.status << ":";
        for (const int count : sent.counts)
            *out << " " << count;
    }
};

// Who an event speaks for.
struct Identity {
    QString event;
    QString distinctId;
    QString alias;
    friend bool operator==(const Identity &, const Identity &) = default;
    friend void PrintTo(const Identity &one, std::ostream *out)
    {
        *out << one.event.toStdString() << " " << one.distinctId.toStdString() << " " << one.alias.toStdString();
    }
};

// An https address that nothing listens on: each send fails in transport at once.
QString unreachableAddress()
{
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("https://127.0.0.1:%1").arg(port);
}

class PostHogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ravlo::testApplication();
        ASSERT_TRUE(folder.isValid());
        qputenv("RAVLO_TEST_CA_FILE", endpoint.caFile().toLocal8Bit());
        preferences = std::make_unique<Preferences>(folder.filePath(QStringLiteral("config/preferences.json")));
    }

    void TearDown() override
    {
        clients.clear();
        qunsetenv("RAVLO_TEST_CA_FILE");
        EXPECT_EQ(endpoint.violations().join(u'\n').toStdString(), "");
    }

    PostHog &make()
    {
        clients.push_back(std::make_unique<PostHog>(PostHog::Parts{clock, *preferences, spoolPath()}));
        PostHog &client = *clients.back();
        QObject::connect(&client, &PostHog::spoolWritten, &client, [this] { ++spoolWrites; });
        return client;
    }

    // A client with consent and a key, sending to `host`.
    PostHog &madeOn(std::optional<QString> host)
    {
        PostHog &client = make();
        client.configure(kKey, std::move(host), true);
        return client;
    }

    // Ends the clients' lives (each shuts down), as the application's quit does.
    void quit()
    {
        for (const std::unique_ptr<PostHog> &client : clients)
            client->shutdown();
        clients.clear();
    }

    QString spoolPath() const { return folder.filePath(QStringLiteral("data/Corvanel/telemetry-spool.json")); }

    static void record(PostHog &client, int from, int to)
    {
        for (int n = from; n < to; ++n)
            client.capture(kRestarted, numbered(n));
    }

    // Moves time on until the client has nothing left to send: each step lets the next flush
    // fall due and waits for its send to end. Once nothing is queued, no timer runs.
    void drain(PostHog &client)
    {
        for (int step = 0; step < 200; ++step) {
            ASSERT_TRUE(waitUntil([&] { return !client.isSending(); }, kBound)) << "a send did not end";
            if (clock.activeTimerCount() == 0)
                return;
            clock.advance(PostHog::kLongestDelay);
        }
        FAIL() << "the queue did not drain";
    }

    void waitForSend(PostHog &client)
    {
        EXPECT_TRUE(waitUntil([&] { return !client.isSending(); }, kBound)) << "a send did not end";
    }

    // The events the service took (answered 2xx), in the order they arrived.
    std::vector<QJsonObject> accepted() const
    {
        std::vector<QJsonObject> events;
        for (const TestBatchEndpoint::Batch &batch : endpoint.batches())
            if (batch.status >= 200 && batch.status < 300)
                for (const QJsonObject &event : objectsOf(batch.json.value("batch").toArray()))
                    events.push_back(event);
        return events;
    }

    // What the spool file holds; empty when it is missing.
    std::vector<QJsonObject> spooled() const
    {
        QFile file(spoolPath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return objectsOf(QJsonDocument::fromJson(file.readAll()).array());
    }

    bool spoolExists() const { return QFileInfo::exists(spoolPath()); }

    void writeSpool(const QByteArray &content) const
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(spoolPath()).absolutePath()));
        QFile file(spoolPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    void writeSpool(const std::vector<QJsonObject> &events) const
    {
        QJsonArray array;
        for (const QJsonObject &event : events)
            array.append(event);
        writeSpool(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }

    // A spool of `count` events left by an earlier run, counted from 0, that sent nothing.
    void leaveSpoolOf(int count)
    {
        PostHog &earlier = madeOn(std::nullopt);
        record(earlier, 0, count);
        quit();
        ASSERT_EQ(countsOf(spooled()), range(0, count));
        log.messages.clear();
    }

    std::vector<std::string> lines(QtMsgType type) const { return log.texts(type, "telemetry"); }
    long timesLogged(QtMsgType type, const std::string &line) const
    {
        const std::vector<std::string> all = lines(type);
        return std::count(all.begin(), all.end(), line);
    }
    bool waitForLine(QtMsgType type, const std::string &line)
    {
        return waitUntil([&] { return timesLogged(type, line) > 0; }, kBound);
    }

    static mode_t modeOf(const QString &path)
    {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0)
            return 0;
        return info.st_mode & 07777;
    }

    ravlo::testing::LogCapture log;
    QTemporaryDir folder;
    TestBatchEndpoint endpoint;
    ManualClock clock;
    std::unique_ptr<Preferences> preferences;
    std::vector<std::unique_ptr<PostHog>> clients;
    int spoolWrites = 0;
};

// The first send comes 5 s after the first event; each failed send doubles the wait, a success
// or a refusal brings it back to 5 s. A refused batch is dropped, a failed one sent again.
TEST_F(PostHogTest, EachSendWaitsFiveSecondsDoubledForEveryFailedSendBefore)
{
    struct Case {
        const char *what;
        std::vector<int> statuses; // scripted; the usual 200 afterwards
        std::vector<std::chrono::seconds> waits;
        std::vector<Sent> sent;
        std::vector<std::string> errors;
    };
    const std::vector<int> head = range(0, 40);
    const std::vector<Case> cases{
        {"server errors, then success",
         {503, 503, 503},
         {5s, 10s, 20s, 40s, 5s},
         {{503, head}, {503, head}, {503, head}, {200, head}, {200, {40}}},
         {}},
        {"a server error, then a refusal",
         {503, 400},
         {5s, 10s, 5s},
         {{503, head}, {400, head}, {200, {40}}},
         {"telemetry batch refused (400); dropping"}},
        {"other statuses count as failures",
         {302, 500},
         {5s, 10s, 20s, 5s},
         {{302, head}, {500, head}, {200, head}, {200, {40}}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quit();
        endpoint.clear();
        log.messages.clear();
        for (const int status : c.statuses)
            endpoint.script({status});
        PostHog &client = madeOn(endpoint.address());
        record(client, 0, 41);
        for (const std::chrono::seconds wait : c.waits) {
            clock.advance(wait - 1ms);
            EXPECT_FALSE(client.isSending()) << "before " << wait.count() << " s";
            clock.advance(1ms);
            EXPECT_TRUE(client.isSending()) << "after " << wait.count() << " s";
            waitForSend(client);
        }
        EXPECT_EQ(clock.activeTimerCount(), 0) << "nothing is left to send";
        std::vector<Sent> sent;
        for (const TestBatchEndpoint::Batch &batch : endpoint.batches())
            sent.push_back({batch.status, countsOf(objectsOf(batch.json.value("batch").toArray()))});
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(lines(QtCriticalMsg), c.errors);
    }
}

// The cap of 500 drops the oldest events while a batch is in flight, the very ones it holds;
// its success then removes nothing else. A flush that falls due meanwhile sends nothing more,
// and the next one follows its end: every event arrives exactly once.
TEST_F(PostHogTest, OnlyOneSendIsInFlightAndItsAnswerRemovesOnlyItsOwnEvents)
{
    PostHog &client = madeOn(endpoint.address());
    endpoint.hold();
    record(client, 0, 40);
    clock.advance(PostHog::kFirstDelay);
    ASSERT_TRUE(endpoint.waitUntilHeld());

    bool flushed = false;
    client.flush([&] { flushed = true; }); // while the batch in flight is all there is
    record(client, 40, 540);
    clock.advance(PostHog::kLongestDelay);
    EXPECT_TRUE(client.isSending());
    EXPECT_FALSE(flushed) << "the attempt in flight has not ended";

    endpoint.release();
    ASSERT_TRUE(waitUntil([&] { return flushed; }, kBound));
    drain(client);
    EXPECT_EQ(countsOf(accepted()), range(0, 540));
}

// Offline, the queue keeps the newest 500 events.
TEST_F(PostHogTest, OfflineTheQueueKeepsTheNewest500Events)
{
    PostHog &client = madeOn(unreachableAddress());
    record(client, 0, 250);
    clock.advance(PostHog::kFirstDelay);
    waitForSend(client);
    const std::vector<std::string> debug = lines(QtDebugMsg);
    EXPECT_TRUE(std::any_of(debug.begin(), debug.end(),
                            [](const std::string &line) { return line.starts_with("telemetry send failed: "); }));
    record(client, 250, 501);
    quit();
    EXPECT_EQ(countsOf(spooled()), range(1, 501));
}

// However many events are recorded, the spool is written at most once in 5 s, and the write
// holds them all.
TEST_F(PostHogTest, TheSpoolIsWrittenAtMostOnceInFiveSeconds)
{
    PostHog &client = madeOn(std::nullopt); // sends nothing, so only recording writes the spool
    client.capture(kRestarted, numbered(0));
    ASSERT_TRUE(waitUntil([&] { return spoolWrites == 1; }, kBound));
    EXPECT_EQ(countsOf(spooled()), std::vector<int>{0}) << "the first event is written at once";

    int next = 1;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 9; ++i) {
            clock.advance(500ms);
            client.capture(kRestarted, numbered(next++));
        }
        clock.advance(499ms);
        clock.advance(1ms); // 5 s after the last write
        ASSERT_TRUE(waitUntil([&] { return spoolWrites >= round + 1; }, kBound));
        EXPECT_EQ(spoolWrites, round + 1) << "one write in these 5 s";
        EXPECT_EQ(countsOf(spooled()), range(0, next));
    }
}

// The spool of the last run comes first, before what was recorded since, and the oldest go
// beyond 500.
TEST_F(PostHogTest, TheLastRunsSpoolIsRestoredBeforeTheEventsRecordedSince)
{
    leaveSpoolOf(480);
    PostHog &client = make();
    client.configure(kKey, std::nullopt, true);
    record(client, 1000, 1030);
    ASSERT_TRUE(waitForLine(QtInfoMsg, "recovered 480 event(s) from the last run"));
    quit();
    EXPECT_EQ(countsOf(spooled()), joined(range(10, 480), range(1000, 1030)));
}

// A reconfiguration while on restores nothing: each event of the last run is sent once.
TEST_F(PostHogTest, AReconfigurationWhileOnRestoresNothingAgain)
{
    leaveSpoolOf(45);
    PostHog &client = madeOn(endpoint.address());
    ASSERT_TRUE(waitForLine(QtInfoMsg, "recovered 45 event(s) from the last run"));
    client.configure(kKey, endpoint.address(), true);
    client.configure(kKey, std::nullopt, true);
    drain(client);
    EXPECT_EQ(countsOf(accepted()), range(0, 45));
    EXPECT_EQ(lines(QtInfoMsg), (std::vector<std::string>{"telemetry on", "recovered 45 event(s) from the last run",
                                                          "telemetry on", "telemetry on"}));
}

// A spool that is not an array of event objects restores nothing, and recording goes on.
TEST_F(PostHogTest, ASpoolThatHoldsNoEventsIsPassedOver)
{
    struct Case {
        const char *what;
        QByteArray content;
    };
    const std::vector<Case> cases{
        {"truncated", R"([{"event":"app_launched","distinct_id":"A","timestamp":"2026-01-01T09:00:00Z","prop)"},
        {"an object", R"({"event":"app_launched"})"},
        {"a text", R"("hello")"},
        {"empty", ""},
        {"not JSON", QByteArray("\x00\xff\xfe garbage", 11)},
        {"an array of no events",
         R"([1, "two", {"event": "app_launched"},
             {"event": "no_such_event", "distinct_id": "A", "timestamp": "T", "properties": {}}])"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quit();
        endpoint.clear();
        log.messages.clear();
        writeSpool(c.content);
        PostHog &client = madeOn(endpoint.address());
        record(client, 0, 3);
        drain(client);
        EXPECT_EQ(countsOf(accepted()), range(0, 3));
        EXPECT_TRUE(waitUntil([&] { return !spoolExists(); }, kBound)) << "the spool goes once all is sent";
        for (const std::string &line : lines(QtInfoMsg))
            EXPECT_FALSE(QString::fromStdString(line).startsWith("recovered")) << line;
    }
}

// A restored event is held against the allow-lists again, as a recorded one is.
TEST_F(PostHogTest, RestoredEventsPassTheAllowListsAgain)
{
    QJsonObject leaky = storedEvent("app_launched", 1);
    leaky.insert(
        "properties",
        QJsonObject{
            {"$lib", "another"}, {"trigger", "fn_hold"}, {"text", "hello world"}, {"source", "Sign_In"}, {"count", 1}});
    leaky.insert("extra", "member");
    QJsonObject alias = storedEvent("$create_alias", 2);
    alias.insert("alias", "0E7C8D1A-5B2F-4C3D-9E8F-A1B2C3D4E5F6");
    alias.insert("distinct_id", "user-1");
    QJsonObject aliasWithoutAlias = storedEvent("$create_alias", 3);
    writeSpool(std::vector<QJsonObject>{leaky, alias, aliasWithoutAlias, storedEvent("support_opened", 4)});

    PostHog &client = madeOn(endpoint.address());
    ASSERT_TRUE(waitForLine(QtInfoMsg, "recovered 3 event(s) from the last run"));
    drain(client);
    QJsonObject cleaned = storedEvent("app_launched", 1);
    cleaned.insert("properties", QJsonObject{{"$lib", "ravlo-linux"}, {"trigger", "fn_hold"}, {"count", 1}});
    EXPECT_EQ(accepted(), (std::vector<QJsonObject>{cleaned, alias, storedEvent("support_opened", 4)}));
}

// Without consent or without a key the client is off: the spool goes, nothing is recorded or
// sent, and a flush is over at once.
TEST_F(PostHogTest, WithoutConsentOrKeyNothingIsRecordedAndTheSpoolGoes)
{
    struct Case {
        const char *what;
        std::optional<QString> key;
        bool consent;
    };
    const std::vector<Case> cases{
        {"consent off", kKey, false},
        {"consent on but no key", std::nullopt, true},
        {"consent on but an empty key", QString(), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quit();
        log.messages.clear();
        writeSpool(std::vector<QJsonObject>{storedEvent("app_launched", 1)});
        PostHog &client = make();
        client.configure(c.key, endpoint.address(), c.consent);
        EXPECT_EQ(lines(QtInfoMsg), std::vector<std::string>{"telemetry off"});
        EXPECT_FALSE(client.enabled());
        EXPECT_TRUE(waitUntil([&] { return !spoolExists(); }, kBound)) << "the spool is deleted";

        client.capture(kRestarted, numbered(1));
        client.report("request_failed", "timeout", {});
        client.identify("user-1");
        bool flushed = false;
        client.flush([&] { flushed = true; });
        EXPECT_TRUE(flushed) << "nothing to send: over at once";
        clock.advance(PostHog::kLongestDelay);
        EXPECT_FALSE(client.isSending());
        EXPECT_EQ(clock.activeTimerCount(), 0);
        quit();
        EXPECT_FALSE(spoolExists());
    }
    EXPECT_TRUE(endpoint.batches().empty());
}

// Turning off drops what was queued and the spool; turning on again finds nothing to restore,
// also when the spool was still being read as the client turned off.
TEST_F(PostHogTest, TurningOffDropsTheQueueAndTheSpool)
{
    leaveSpoolOf(3);
    PostHog &restarted = madeOn(endpoint.address());
    restarted.configure(kKey, endpoint.address(), false);
    restarted.configure(kKey, endpoint.address(), true);
    record(restarted, 20, 21);
    drain(restarted);
    EXPECT_EQ(countsOf(accepted()), std::vector<int>{20});
    quit();
    endpoint.clear();
    log.messages.clear();

    PostHog &client = madeOn(endpoint.address());
    record(client, 0, 3);
    ASSERT_TRUE(waitUntil([&] { return spoolExists(); }, kBound));
    client.configure(kKey, endpoint.address(), false);
    EXPECT_FALSE(client.enabled());
    EXPECT_TRUE(waitUntil([&] { return !spoolExists(); }, kBound));
    clock.advance(PostHog::kLongestDelay);
    EXPECT_FALSE(client.isSending());

    client.configure(kKey, endpoint.address(), true);
    EXPECT_TRUE(client.enabled());
    record(client, 10, 11);
    drain(client);
    EXPECT_EQ(countsOf(accepted()), std::vector<int>{10});
    EXPECT_EQ(lines(QtInfoMsg), (std::vector<std::string>{"telemetry on", "telemetry off", "telemetry on"}));
}

// The install id is made once and kept; identify() ties the account's id to the previous one
// with "$create_alias" and records nothing for the id already in use; forgetIdentity() returns
// to the install id.
TEST_F(PostHogTest, TheIdentityIsTheInstallIdUntilAnAccountsIdReplacesIt)
{
    PostHog &client = madeOn(endpoint.address());
    const QString installId = preferences->value(kInstallIdKey).toString();
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    EXPECT_TRUE(uuid.match(installId).hasMatch()) << installId.toStdString();

    client.identify("user-1");
    client.identify("user-1");
    client.identify("");
    client.capture("app_launched", {});
    client.identify("user-2");
    client.forgetIdentity();
    client.capture("support_opened", {});
    drain(client);

    std::vector<Identity> seen;
    for (const QJsonObject &event : accepted())
        seen.push_back(
            {event.value("event").toString(), event.value("distinct_id").toString(), event.value("alias").toString()});
    EXPECT_EQ(seen, (std::vector<Identity>{{"$create_alias", "user-1", installId},
                                           {"app_launched", "user-1", {}},
                                           {"$create_alias", "user-2", "user-1"},
                                           {"support_opened", installId, {}}}));

    quit();
    endpoint.clear();
    PostHog &again = madeOn(endpoint.address());
    EXPECT_EQ(preferences->value(kInstallIdKey).toString(), installId) << "made once";
    again.capture("support_opened", {});
    preferences->remove(kInstallIdKey);
    again.identify("user-3");
    again.forgetIdentity();
    again.capture("support_opened", {});
    drain(again);
    const std::vector<QJsonObject> events = accepted();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].value("distinct_id").toString(), installId);
    const QString fresh = events[2].value("distinct_id").toString();
    EXPECT_TRUE(uuid.match(fresh).hasMatch()) << fresh.toStdString();
    EXPECT_NE(fresh, installId);
    EXPECT_FALSE(preferences->contains(kInstallIdKey)) << "a fresh id after the stored one is gone is not stored";
}

// An event object: the name, the identity, the wall time to the second in UTC, and the
// properties "$lib", the context's and the event's (which win), allow-listed. A report's kind
// travels as "error_kind" when it is an allowed value, else as "server_error".
TEST_F(PostHogTest, EventsCarryTheAllowedPropertiesTheContextAndTheKind)
{
    clock.setWallNow(std::chrono::sys_days(std::chrono::year(2026) / 12 / 14) + 15h + 10min + 26s + 700ms);
    PostHog &client = madeOn(endpoint.address());
    const QString id = preferences->value(kInstallIdKey).toString();
    client.setContext({{"precision", QStringLiteral("int8/g64")},
                       {"first_run", true},
                       {"op", QStringLiteral("status")},
                       {"trigger", QStringLiteral("ctrl+alt+x")}});

    struct Kind {
        QString given;
        QString sent;
    };
    const std::vector<Kind> kinds{
        {"timeout", "timeout"}, {"Timeout", "server_error"}, {"my_own_kind", "server_error"}, {"", "server_error"}};
    for (const Kind &kind : kinds)
        client.report(
            "request_failed", kind.given,
            {{"duration_ms", 8000.0}, {"error_kind", QStringLiteral("mine")}, {"text", QStringLiteral("hi")}});
    client.capture("daemon_restarted", {{"count", std::numeric_limits<double>::quiet_NaN()},
                                        {"duration_ms", std::numeric_limits<double>::infinity()},
                                        {"first_run", false},
                                        {"retries", 2.0}});
    client.capture("no_such_event", {});
    client.report("$create_alias", "timeout", {});
    drain(client);

    auto event = [&](const char *name, QJsonObject properties) {
        properties.insert("$lib", "ravlo-linux");
        properties.insert("precision", "int8/g64");
        if (!properties.contains("first_run"))
            properties.insert("first_run", true);
        return QJsonObject{
            {"event", name}, {"distinct_id", id}, {"timestamp", "2026-12-14T15:10:26Z"}, {"properties", properties}};
    };
    std::vector<QJsonObject> expected;
    for (const Kind &kind : kinds)
        expected.push_back(event("request_failed", {{"duration_ms", 8000}, {"error_kind", kind.sent}}));
    expected.push_back(event("daemon_restarted", {{"first_run", false}, {"retries", 2}}));
    EXPECT_EQ(accepted(), expected);
    EXPECT_EQ(lines(QtWarningMsg),
              (std::vector<std::string>{"the event \"no_such_event\" is not in the analytics vocabulary; not recorded",
                                        "the event \"$create_alias\" is not in the analytics vocabulary; not "
                                        "recorded"}));
}

// Only an https address that parses is taken; anything else leaves the one in use, with one
// warning. Without any address nothing is sent, and what waited goes once one is given.
TEST_F(PostHogTest, OnlyAnHttpsAddressReplacesTheOneInUse)
{
    PostHog &client = madeOn(std::nullopt);
    record(client, 0, 1);
    clock.advance(PostHog::kLongestDelay);
    EXPECT_FALSE(client.isSending()) << "no address, no send";

    client.configure(kKey, endpoint.address(), true);
    const QString port = endpoint.address().section(u':', -1);
    for (const QString &refused :
         {QStringLiteral("not an address"), QStringLiteral("http://127.0.0.1:") + port, QStringLiteral("https://"),
          QStringLiteral("https://bad host.example"), QStringLiteral("ftp://127.0.0.1:") + port,
          QStringLiteral("https://user:secret@127.0.0.1:") + port,
          QStringLiteral("https://127.0.0.1:") + port + QStringLiteral("/?q=1"), QString()}) {
        SCOPED_TRACE(refused.toStdString());
        log.messages.clear();
        client.configure(kKey, refused, true);
        EXPECT_EQ(lines(QtWarningMsg),
                  std::vector<std::string>{"telemetry host is not an https address; keeping the one in use"});
    }
    client.configure(kKey, std::nullopt, true);
    record(client, 1, 2);
    drain(client);
    EXPECT_EQ(countsOf(accepted()), range(0, 2));
}

// flush() sends at once and tells when the attempt has ended; with nothing to send it is over
// before it returns.
TEST_F(PostHogTest, AFlushSendsAtOnceAndTellsWhenItsAttemptEnded)
{
    PostHog &client = madeOn(endpoint.address());
    bool flushed = false;
    client.flush([&] { flushed = true; });
    EXPECT_TRUE(flushed) << "nothing queued";

    client.report("unexpected_error", "sigsegv", {});
    flushed = false;
    bool onGuiThread = false;
    client.flush([&] {
        flushed = true;
        onGuiThread = QThread::currentThread() == qApp->thread();
    });
    EXPECT_TRUE(client.isSending()) << "before the 5 s flush";
    EXPECT_FALSE(flushed);
    ASSERT_TRUE(waitUntil([&] { return flushed; }, kBound));
    EXPECT_TRUE(onGuiThread);
    EXPECT_FALSE(client.isSending());
    ASSERT_EQ(accepted().size(), 1u);
    EXPECT_EQ(accepted()[0].value("properties").toObject().value("error_kind").toString(), "sigsegv");
}

// At quit, shutdown() writes what the last 5 s recorded, which the spool did not hold yet; the
// next run sends each event once, and the spool goes once all is sent. The spool is the user's
// alone in a folder that is the user's alone.
TEST_F(PostHogTest, ShutdownKeepsTheLastEventsForTheNextRunWhichSendsEachOnce)
{
    PostHog &first = madeOn(unreachableAddress());
    record(first, 0, 1);
    clock.advance(PostHog::kFirstDelay);
    waitForSend(first); // failed, and written to the spool with the one event
    for (int n = 1; n < 5; ++n) {
        clock.advance(1s);
        record(first, n, n + 1);
    }
    quit();
    EXPECT_EQ(countsOf(spooled()), range(0, 5));
    EXPECT_EQ(modeOf(spoolPath()), mode_t(0600));
    EXPECT_EQ(modeOf(QFileInfo(spoolPath()).absolutePath()), mode_t(0700));

    ASSERT_EQ(::chmod(QFile::encodeName(spoolPath()).constData(), 0644), 0);
    PostHog &second = madeOn(endpoint.address());
    ASSERT_TRUE(waitForLine(QtInfoMsg, "recovered 5 event(s) from the last run"));
    record(second, 5, 6);
    ASSERT_TRUE(waitUntil([&] { return countsOf(spooled()) == range(0, 6); }, kBound));
    EXPECT_EQ(modeOf(spoolPath()), mode_t(0600)) << "a wider spool of an earlier build is narrowed";
    drain(second);
    EXPECT_EQ(countsOf(accepted()), range(0, 6));
    EXPECT_TRUE(waitUntil([&] { return !spoolExists(); }, kBound)) << "the spool goes once all is sent";
}

// A send in flight at quit is waited for: the events it delivered are not kept for the next
// run, which sends the others once.
TEST_F(PostHogTest, ShutdownWaitsForTheSendInFlightSoThatNothingIsSentTwice)
{
    PostHog &first = madeOn(endpoint.address());
    endpoint.hold();
    record(first, 0, 45);
    clock.advance(PostHog::kFirstDelay);
    ASSERT_TRUE(endpoint.waitUntilHeld());
    record(first, 45, 50);
    bool flushed = false;
    first.flush([&] { flushed = true; });

    std::thread releaser([&] { endpoint.release(); });
    first.shutdown();
    releaser.join();
    EXPECT_TRUE(flushed) << "the attempt ended within shutdown()";
    EXPECT_FALSE(first.enabled());
    EXPECT_EQ(countsOf(spooled()), range(40, 50));
    quit();

    PostHog &second = madeOn(endpoint.address());
    ASSERT_TRUE(waitForLine(QtInfoMsg, "recovered 10 event(s) from the last run"));
    drain(second);
    EXPECT_EQ(countsOf(accepted()), range(0, 50));
}

} // namespace
} // namespace ravlo::analytics
