// The single instance on the session bus (scripts/test starts one): the contract every backend
// keeps, with each copy on a connection of its own as separate processes have; the D-Bus
// interface as any client sees it; what is logged; a session without a bus; and two real
// processes, the second of which hands over and ends.

#include "LogLines.h"
#include "SingleInstanceContract.h"

#include "instance/linux/BusSingleInstance.h"
#include "testing/RequireService.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>

namespace ravlo {
namespace {

using testing::claimAndWait;
using testing::contractWindowNames;
using testing::LogLines;
using testing::ScopedVariable;

const QString kName = QStringLiteral("ai.corvanel.app");
const QString kPath = QStringLiteral("/ai/corvanel/app");

bool wait(const std::function<bool()> &done)
{
    return waitUntil(done);
}

// For what a process started by the test does, on a machine that may be busy.
bool waitLong(const std::function<bool()> &done)
{
    return waitUntil(done, std::chrono::seconds(60));
}

class BusSingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        RAVLO_REQUIRE_SERVICE("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }
    void TearDown() override
    {
        copies_.clear();
        for (const QString &name : connections_)
            QDBusConnection::disconnectFromBus(name);
    }

    // A new connection to the session bus, as another process would have; closed at the end
    // of the test, which gives up whatever name it owns.
    QDBusConnection connection()
    {
        static int made = 0;
        const QString name = QStringLiteral("ravlo-instance-test-%1").arg(++made);
        connections_.append(name);
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    }

    std::unique_ptr<SingleInstance> copy()
    {
        return std::make_unique<BusSingleInstance>(connection(), contractWindowNames(), nullptr);
    }

    // The answer to a call of `method` with `arguments` on the running copy, from a plain client.
    QDBusMessage call(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kName, kPath, kName, method);
        message.setArguments(arguments);
        message.setAutoStartService(false);
        QDBusPendingCallWatcher watcher(connection().asyncCall(message));
        if (!wait([&] { return watcher.isFinished(); }))
            ADD_FAILURE() << "no answer to " << method.toStdString();
        return watcher.reply();
    }

    std::vector<std::unique_ptr<SingleInstance>> copies_;
    QStringList connections_;
};

TEST_F(BusSingleInstanceTest, KeepsTheSingleInstanceContract)
{
    testing::checkSingleInstanceContract({[&] { return copy(); }, wait});
}

// What the desktop entry's actions and any other client see: three methods on the name, the
// running copy hearing each accepted call, and an error for a window it does not have.
TEST_F(BusSingleInstanceTest, ServesShowYourselfAndOpenOnTheName)
{
    const std::unique_ptr<SingleInstance> running = copy();
    ASSERT_EQ(claimAndWait(*running, QString(), {nullptr, wait}), SingleInstance::Claim::owned);
    std::vector<testing::Heard> heard;
    QObject::connect(running.get(), &SingleInstance::showYourselfAsked, [&](const QString &token) {
        heard.push_back({QString(), token});
    });
    QObject::connect(running.get(), &SingleInstance::openAsked, [&](const QString &window, const QString &token) {
        heard.push_back({window, token});
    });
    // A callback shows as the window "callback" with the address as its token.
    QObject::connect(running.get(), &SingleInstance::callbackArrived, [&](const QString &address) {
        heard.push_back({QStringLiteral("callback"), address});
    });

    struct Case {
        const char *method;
        QVariantList arguments;
        const char *error; // the error's name, "" for a plain reply
        std::optional<testing::Heard> heard;
    };
    const std::vector<Case> cases{
        {"ShowYourself", {QStringLiteral("t-1")}, "", testing::Heard{"", "t-1"}},
        {"Open", {QStringLiteral("history"), QStringLiteral("t-2")}, "", testing::Heard{"history", "t-2"}},
        {"Open", {QStringLiteral("../settings"), QStringLiteral("t-3")}, "org.freedesktop.DBus.Error.InvalidArgs", {}},
        {"Open", {QString(), QString()}, "org.freedesktop.DBus.Error.InvalidArgs", {}},
        {"Open", {QStringLiteral("history")}, "org.freedesktop.DBus.Error.UnknownMethod", {}},
        {"Quit", {}, "org.freedesktop.DBus.Error.UnknownMethod", {}},
        {"Open", {QStringLiteral("learned"), QString()}, "", testing::Heard{"learned", ""}},
        {"HandleCallback",
         {QStringLiteral("ravlo://auth-callback?code=c&state=s")},
         "",
         testing::Heard{"callback", "ravlo://auth-callback?code=c&state=s"}},
        {"HandleCallback", {QString()}, "", testing::Heard{"callback", ""}},
        {"HandleCallback", {}, "org.freedesktop.DBus.Error.UnknownMethod", {}},
        {"HandleCallback", {QStringLiteral("a"), QStringLiteral("b")}, "org.freedesktop.DBus.Error.UnknownMethod", {}},
    };
    std::vector<testing::Heard> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.method);
        const QDBusMessage reply = call(QLatin1String(c.method), c.arguments);
        if (*c.error) {
            EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage);
            EXPECT_EQ(reply.errorName().toStdString(), c.error);
        } else {
            EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        }
        if (c.heard)
            expected.push_back(*c.heard);
        EXPECT_EQ(heard, expected) << "heard before the reply, and only what was accepted";
    }
}

// The later copy says in the log why it ends; a refused request is logged too, and still ends it.
TEST_F(BusSingleInstanceTest, LogsTheHandOver)
{
    const std::unique_ptr<SingleInstance> running = copy();
    ASSERT_EQ(claimAndWait(*running, QString(), {nullptr, wait}), SingleInstance::Claim::owned);
    struct Case {
        const char *window;
        std::vector<QString> lines;
    };
    const QString handing = QStringLiteral("app: another instance is already running; handing over to it");
    const std::vector<Case> cases{
        {"", {handing}},
        {"nonsense",
         {handing, QStringLiteral("app: the running instance did not take the hand-over: RAVLO has no window named "
                                  "\"nonsense\"")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.window);
        const std::unique_ptr<SingleInstance> later = copy();
        const LogLines log;
        EXPECT_EQ(claimAndWait(*later, QLatin1String(c.window), {nullptr, wait}), SingleInstance::Claim::handedOver);
        EXPECT_EQ(log.seen(), c.lines);
    }
}

// A running copy that ends while a later one hands over to it: the bus answers the later
// copy's call as for a name without an owner, and the later copy claims the name once more,
// and owns it now. This stand-in of that copy gives up the name as the call reaches it and
// answers as the bus would.
class EndingCopy : public QDBusVirtualObject {
public:
    explicit EndingCopy(QDBusConnection connection) : connection_(std::move(connection)) {}

    std::optional<QString> start()
    {
        if (!connection_.registerVirtualObject(kPath, this))
            return QStringLiteral("could not register the object");
        if (!connection_.registerService(kName))
            return QStringLiteral("could not own the name: ") + connection_.lastError().message();
        return std::nullopt;
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        connection_.unregisterService(kName);
        connection.send(message.createErrorReply(QDBusError::ServiceUnknown,
                                                 QStringLiteral("The name ai.corvanel.app has no owner")));
        ++calls;
        return true;
    }

    int calls = 0;

private:
    QDBusConnection connection_;
};

TEST_F(BusSingleInstanceTest, ClaimsAgainWhenTheRunningCopyEndedMeanwhile)
{
    EndingCopy ending(connection());
    ASSERT_EQ(ending.start(), std::nullopt);
    const std::unique_ptr<SingleInstance> later = copy();
    EXPECT_EQ(claimAndWait(*later, QString(), {nullptr, wait}), SingleInstance::Claim::owned);
    EXPECT_EQ(ending.calls, 1);
    // It serves the name now.
    bool shown = false;
    QObject::connect(later.get(), &SingleInstance::showYourselfAsked, [&] { shown = true; });
    EXPECT_EQ(call(QStringLiteral("ShowYourself"), {QString()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_TRUE(shown);
}

// Without a session bus there is nobody to hand over to: the claim succeeds, and says why.
TEST_F(BusSingleInstanceTest, WithoutABusTheClaimSucceedsAndSaysSo)
{
    const QString name = QStringLiteral("ravlo-instance-test-nowhere");
    connections_.append(name);
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/ravlo-bus"), name);
    ASSERT_FALSE(nowhere.isConnected());
    BusSingleInstance instance(nowhere, contractWindowNames(), nullptr);
    const LogLines log;
    EXPECT_EQ(claimAndWait(instance, QStringLiteral("history"), {nullptr, wait}), SingleInstance::Claim::owned);
    ASSERT_EQ(log.seen().size(), 1u);
    EXPECT_TRUE(log.seen()[0].startsWith(QStringLiteral("app: no session bus (")));
    EXPECT_TRUE(log.seen()[0].endsWith(QStringLiteral("); running without looking for another instance")));
}

// Two copies of a program on the instance layer, as `ravlo` is: the first owns the instance and
// runs on; the second, started with a token and --open=history, hands over and ends by itself;
// the first hears the request. A third, in a session without a bus, owns its own instance.
class TwoProcessesTest : public BusSingleInstanceTest {
protected:
    void TearDown() override
    {
        for (QProcess *process : {&first_, &nowhere_}) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished();
            }
        }
        BusSingleInstanceTest::TearDown();
    }

    static void start(QProcess &process, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(RAVLO_INSTANCE_PROBE), arguments);
    }

    // Everything `process` has written to standard output so far (kept in `out`).
    static bool wrote(QProcess &process, QByteArray &out, const QByteArray &line)
    {
        return waitLong([&] {
            out += process.readAllStandardOutput();
            return out.contains(line);
        });
    }

    // Starts the probe with --callback=`address` and waits for it to end: whether it ended by
    // itself with 0, having written nothing.
    static void handOver(const QString &address, const QProcessEnvironment &environment)
    {
        QProcess copy;
        start(copy, {QStringLiteral("--callback=") + address}, environment);
        ASSERT_TRUE(waitLong([&] { return copy.state() == QProcess::NotRunning; })) << "the copy did not end";
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 0);
        EXPECT_EQ(copy.readAllStandardOutput(), "");
        EXPECT_EQ(copy.readAllStandardError(), "");
    }

    static QProcessEnvironment plainEnvironment()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        environment.remove(QStringLiteral("DESKTOP_STARTUP_ID"));
        environment.remove(QStringLiteral("RAVLO_INSTANCE_BACKEND"));
        return environment;
    }

    QProcess first_;
    QProcess nowhere_;
};

// A copy started for a callback address hands it to the running copy and ends; with no running
// copy, or no bus, it ends all the same and the address is gone.
TEST_F(TwoProcessesTest, ACallbackCopyHandsTheAddressOverAndEnds)
{
    const QProcessEnvironment environment = plainEnvironment();
    const QString address = QStringLiteral("ravlo://auth-callback?code=c%2B1&state=s#x=1 y");

    // Nobody owns the name: the address is dropped, and nobody owns it afterwards either.
    handOver(address, environment);
    QDBusMessage owner =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << kName;
    const QDBusMessage answer = connection().call(owner, QDBus::Block, 60000);
    ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(answer.arguments().value(0).toBool(), false);

    QProcessEnvironment noBus = environment;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/ravlo-bus"));
    handOver(address, noBus);

    QByteArray firstOut;
    start(first_, {}, environment);
    ASSERT_TRUE(wrote(first_, firstOut, "owned\n")) << first_.readAllStandardError().toStdString();
    handOver(address, environment);
    handOver(QStringLiteral("ravlo://auth-callback?second"), environment);
    EXPECT_TRUE(wrote(first_, firstOut, "ravlo://auth-callback?second\n"));
    EXPECT_EQ(firstOut, "owned\ncallback " + address.toUtf8() + "\ncallback ravlo://auth-callback?second\n");
}

TEST_F(TwoProcessesTest, TheSecondCopyHandsOverAndEnds)
{
    const QProcessEnvironment environment = plainEnvironment();

    QByteArray firstOut;
    start(first_, {}, environment);
    ASSERT_TRUE(wrote(first_, firstOut, "owned\n")) << first_.readAllStandardError().toStdString();

    QProcessEnvironment secondEnvironment = environment;
    secondEnvironment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), QStringLiteral("launch-7"));
    QProcess second;
    start(second, {QStringLiteral("--open=history")}, secondEnvironment);
    ASSERT_TRUE(wait([&] { return second.state() == QProcess::NotRunning; })) << "the second copy did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput(), "handed over\n");
    EXPECT_TRUE(second.readAllStandardError().contains("another instance is already running; handing over to it"));
    EXPECT_TRUE(wrote(first_, firstOut, "open history launch-7\n"));
    EXPECT_EQ(firstOut, "owned\nopen history launch-7\n");

    // A session without a bus: the copy there owns its instance and runs on.
    QProcessEnvironment noBus = environment;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/ravlo-bus"));
    QByteArray nowhereOut;
    start(nowhere_, {}, noBus);
    EXPECT_TRUE(wrote(nowhere_, nowhereOut, "owned\n"));
    QByteArray nowhereErr;
    EXPECT_TRUE(wait([&] {
        nowhereErr += nowhere_.readAllStandardError();
        return nowhereErr.contains("no session bus (");
    })) << nowhereErr.toStdString();
    EXPECT_EQ(nowhere_.state(), QProcess::Running);
}

} // namespace
} // namespace ravlo
