#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/protocol/DaemonClient.h"
#include "engine/seal/BundleSeal.h"
#include "engine/supervisor/EngineIdentity.h"

#include "base/tests/LogCapture.h"
#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/seal/tests/EngineTestSupport.h"
#include "tasks/Tasks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

const QString kWholeLogLine = QString::fromUtf8("12:00:01 ERROR voice model: café au lait");

// The pid at the other end of a connection to the Unix socket `path`, as SO_PEERCRED says.
std::optional<pid_t> peerPid(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), std::min<size_t>(bytes.size(), sizeof address.sun_path - 1));
    std::optional<pid_t> pid;
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0)
        pid = credentials.pid;
    if (fd >= 0)
        ::close(fd);
    return pid;
}

// How a connection to the Unix socket `path` ends for a process running as user `uid` (the
// test must be root): 0 when it connects, else the errno of connect().
int connectionErrorAs(uid_t uid, const QString &path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    std::memcpy(address.sun_path, bytes.constData(), std::min<size_t>(bytes.size(), sizeof address.sun_path - 1));
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls: the test has threads.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(255);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0)
            ::_exit(254);
        ::_exit(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 ? 0 : errno);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The client the application builds: the engine's socket, and the pid EngineIdentity holds.
DaemonClient clientFor(const DaemonSupervisor &supervisor)
{
    return DaemonClient(supervisor.socketPath(), [] { return EngineIdentity::shared().pid(); });
}

bool answersStatus(const DaemonSupervisor &supervisor)
{
    const auto reply = clientFor(supervisor).roundTrip(R"({"op":"status"})", 2);
    return reply.ok() && QJsonDocument::fromJson(reply.value()).object().value("ok").toBool();
}

// The text of the symbolic link `path` (for /proc's links, such as "net:[4026531833]").
QString linkText(const QString &path)
{
    char target[4096];
    const ssize_t length = ::readlink(qPrintable(path), target, sizeof target);
    return length < 0 ? QString() : QString::fromUtf8(target, length);
}

pid_t parentOf(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("PPid:"))
            return line.mid(5).trimmed().toInt();
    return -1;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Event {
    QString name;
    QString kind;
    QVariantMap properties;
};

// The processes of this test process, found by their parent in /proc.
std::vector<pid_t> childrenOfThisProcess()
{
    std::vector<pid_t> children;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (isPid && parentOf(pid) == ::getpid() && !testing::hasEnded(pid))
            children.push_back(pid);
    }
    return children;
}

// A bundle with the fake engine, a data folder of the test's own and a supervisor on a
// ManualClock. Processes are real; time rules run on the manual clock.
class SupervisorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(root.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(root.filePath("share")));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(root.filePath("cache")));
        bundle = root.filePath("bundle");
        data = root.filePath("share/Corvanel");
        ASSERT_TRUE(testing::makeBundle(bundle));
        ASSERT_TRUE(QDir().mkpath(data));
        ::chmod(qPrintable(data), 0755);
        EngineIdentity::shared().setPid(std::nullopt);
    }

    void TearDown() override
    {
        supervisor.reset(); // kills what still runs
        EngineIdentity::shared().setPid(std::nullopt);
    }

    DaemonSupervisor &makeSupervisor(const QString &launcher = QStringLiteral("/usr/bin/bwrap"),
                                     bool sandboxOff = false)
    {
        DaemonSupervisor::Options options;
        options.supportFolder = data;
        options.bundleFolder = bundle;
        options.sandboxLauncher = launcher;
        options.sandboxOff = sandboxOff;
        options.clock = &clock;
        options.seal = &seal;
        supervisor = std::make_unique<DaemonSupervisor>(options);
        QObject::connect(supervisor.get(), &DaemonSupervisor::analyticsReport,
                         [this](const QString &name, const QString &kind, const QVariantMap &properties) {
                             events.push_back({name, kind, properties});
                         });
        QObject::connect(supervisor.get(), &DaemonSupervisor::analyticsCapture,
                         [this](const QString &name, const QVariantMap &properties) {
                             events.push_back({name, QString(), properties});
                         });
        return *supervisor;
    }

    void setEngineOption(const QByteArray &option)
    {
        ASSERT_TRUE(QDir().mkpath(data + "/engine"));
        ASSERT_TRUE(testing::writeFile(data + "/engine/fake-engine.options", option + "\n"));
    }

    // Starts the engine and waits until it answers "status"; its pid.
    pid_t startReady()
    {
        supervisor->start();
        EXPECT_TRUE(waitUntil([&] { return supervisor->isRunning(); })) << supervisor->lastError().toStdString();
        const std::optional<pid_t> pid = EngineIdentity::shared().pid();
        EXPECT_TRUE(pid);
        EXPECT_TRUE(waitUntil([&] { return answersStatus(*supervisor); })) << "the engine never answered";
        return pid.value_or(-1);
    }

    // Stops an engine that ignores SIGTERM: the manual clock moves through the stop's grace
    // time while stop() waits. Whether the engine still lived 20 ms before the end of it.
    bool stopMovingTheClock(pid_t pid)
    {
        bool aliveBeforeTheEnd = false;
        QTimer during; // fires inside stop()'s wait
        during.setSingleShot(true);
        QObject::connect(&during, &QTimer::timeout, [&] {
            clock.advance(DaemonSupervisor::kStopGrace - 20ms);
            aliveBeforeTheEnd = !testing::hasEnded(pid);
            clock.advance(20ms);
        });
        during.start(0);
        supervisor->stop();
        return aliveBeforeTheEnd;
    }

    QTemporaryDir root;
    QString bundle;
    QString data;
    ManualClock clock;
    BundleSeal seal{[] { return true; }};
    std::unique_ptr<DaemonSupervisor> supervisor;
    std::vector<Event> events;
};

TEST_F(SupervisorTest, EngineRunsInItsSandboxAndIsKnownByItsOwnPid)
{
    testing::LogCapture log;
    makeSupervisor();
    const pid_t pid = startReady();

    EXPECT_EQ(peerPid(supervisor->socketPath()), pid);
    // The pid is the engine's, not bubblewrap's, and the engine has a network of its own.
    EXPECT_EQ(QFileInfo(linkText(QStringLiteral("/proc/%1/exe").arg(pid))).fileName(), "RAVLO Helper");
    EXPECT_NE(linkText(QStringLiteral("/proc/%1/ns/net").arg(pid)), linkText("/proc/self/ns/net"));
    EXPECT_EQ(QFileInfo(data).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser | QFile::ReadOwner |
                                                QFile::WriteOwner | QFile::ExeOwner),
              QFile::Permissions());
    EXPECT_EQ(supervisor->lastError(), QString());
    EXPECT_TRUE(log.appWarnings().empty());

    supervisor->stop();
    EXPECT_FALSE(supervisor->isRunning());
    EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return testing::hasEnded(pid); }));
    EXPECT_TRUE(log.appWarnings().empty()) << "the engine needed SIGKILL";
    EXPECT_EQ(supervisor->restartCount(), 0);
    EXPECT_EQ(supervisor->lastError(), QString());
}

// The engine below leaves its socket open to every user; the data folder and the engine's folder,
// which the supervisor makes private (0700) even when they existed with a wider mode, still keep
// everyone else out.
TEST_F(SupervisorTest, TheEnginesSocketIsReachableOnlyByItsOwner)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a process of another user can be made only as root";
    // Every folder above the data folder may be passed by everyone.
    for (const QString &above : {root.path(), root.filePath("share")})
        ASSERT_EQ(::chmod(qPrintable(above), 0755), 0);
    setEngineOption("open-socket");
    makeSupervisor();
    const pid_t pid = startReady();
    ASSERT_EQ(QFileInfo(supervisor->socketPath()).permissions() & QFile::WriteOther, QFile::WriteOther);

    struct stat folder {};
    ASSERT_EQ(::stat(qPrintable(data), &folder), 0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);
    EXPECT_EQ(folder.st_uid, ::geteuid());
    EXPECT_EQ(peerPid(supervisor->socketPath()), pid);
    EXPECT_EQ(connectionErrorAs(65534, supervisor->socketPath()), EACCES);

    // With the folders opened up again the same user gets through: the folders are what stop it.
    for (const QString &folder : {data, data + "/engine"})
        ASSERT_EQ(::chmod(qPrintable(folder), 0755), 0);
    EXPECT_EQ(connectionErrorAs(65534, supervisor->socketPath()), 0);
}

TEST_F(SupervisorTest, CrashedEngineIsRestartedAfterOneThenTwoSeconds)
{
    makeSupervisor();
    pid_t pid = startReady();
    for (const auto &[crash, delay] : {std::pair{1, 1000ms}, std::pair{2, 2000ms}}) {
        SCOPED_TRACE(crash);
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(waitUntil([&] { return supervisor->restartCount() == crash; }));
        EXPECT_FALSE(supervisor->isRunning());
        EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
        EXPECT_EQ(supervisor->lastError(),
                  QString::fromUtf8("The engine stopped unexpectedly (exit 137). Restarting…"));

        // The restart (its launch, and its analytics event at once) begins at the delay.
        clock.advance(delay - 1ms);
        EXPECT_FALSE(supervisor->isRunning());
        EXPECT_EQ(events.back().name, "daemon_crashed");
        clock.advance(1ms);
        EXPECT_EQ(events.back().name, "daemon_restarted");
        ASSERT_TRUE(waitUntil([&] { return supervisor->isRunning(); })) << supervisor->lastError().toStdString();
        const pid_t restarted = EngineIdentity::shared().pid().value_or(-1);
        EXPECT_NE(restarted, pid);
        EXPECT_TRUE(waitUntil([&] { return answersStatus(*supervisor); }));
        EXPECT_EQ(peerPid(supervisor->socketPath()), restarted);
        pid = restarted;
    }
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].name, "daemon_crashed");
    EXPECT_EQ(events[0].kind, "crashed");
    EXPECT_EQ(events[0].properties, QVariantMap({{"exit_status", 137}, {"count", 1}}));
    EXPECT_EQ(events[1].name, "daemon_restarted");
    EXPECT_EQ(events[1].properties, QVariantMap({{"count", 1}, {"duration_ms", 1000}}));
    EXPECT_EQ(events[3].name, "daemon_restarted");
    EXPECT_EQ(events[3].properties, QVariantMap({{"count", 2}, {"duration_ms", 2000}}));
    EXPECT_EQ(supervisor->backoff(), 4000ms);
    supervisor->resetBackoff();
    EXPECT_EQ(supervisor->backoff(), 1000ms);
}

TEST_F(SupervisorTest, EngineIgnoringSigtermIsKilledTwoSecondsIntoTheStop)
{
    testing::LogCapture log;
    setEngineOption("ignore-sigterm");
    makeSupervisor();
    const pid_t pid = startReady();

    EXPECT_TRUE(stopMovingTheClock(pid)) << "the engine ended before the grace time was over";
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{"engine did not exit on SIGTERM; killing it"});
    EXPECT_TRUE(waitUntil([&] { return testing::hasEnded(pid); }));
    EXPECT_FALSE(supervisor->isRunning());
    EXPECT_TRUE(waitUntil([&] { return supervisor->findChildren<QProcess *>().isEmpty(); }));
    EXPECT_EQ(supervisor->restartCount(), 0);
    EXPECT_EQ(supervisor->lastError(), QString());
    EXPECT_TRUE(events.empty());
}

TEST_F(SupervisorTest, ListenerThatIsNotOurEngineIsRefused)
{
    makeSupervisor();
    const pid_t pid = startReady();

    // Another process of ours takes the socket's place.
    QProcess impostor;
    impostor.setProcessChannelMode(QProcess::MergedChannels);
    impostor.start(QStringLiteral(RAVLO_FAKE_ENGINE), {"-m", "rv", "daemon", "--socket", supervisor->socketPath()});
    ASSERT_TRUE(impostor.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return peerPid(supervisor->socketPath()) == impostor.processId(); }));
    ASSERT_EQ(EngineIdentity::shared().pid(), pid);

    testing::LogCapture log;
    const auto reply = clientFor(*supervisor).roundTrip(R"({"op":"status"})", 2);
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error(), DaemonClient::ClientError::notRunning());
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{"RAVLO: the process on the engine's socket is not the "
                                                          "engine this app started; not using it"});

    impostor.kill();
    impostor.waitForFinished();
    EXPECT_FALSE(impostor.readAll().contains("request: ")) << "the request reached the impostor";
}

TEST_F(SupervisorTest, LateExitOfAnOldEngineLeavesTheNewOneAlone)
{
    setEngineOption("ignore-sigterm");
    makeSupervisor();
    const pid_t old = startReady();
    const pid_t oldSandbox = parentOf(old); // bubblewrap, the supervisor's child
    ASSERT_GT(oldSandbox, 0);

    const QList<QProcess *> processes = supervisor->findChildren<QProcess *>();
    ASSERT_EQ(processes.size(), 1);
    const QPointer<QProcess> oldProcess = processes.front();

    stopMovingTheClock(old); // killed, but its exit has not been seen yet
    supervisor->start();
    ASSERT_TRUE(waitUntil([&] { return supervisor->isRunning(); }));
    const pid_t current = EngineIdentity::shared().pid().value_or(-1);
    ASSERT_NE(current, old);

    // The old sandbox is reaped, its exit handled and its process object deleted by the
    // supervisor's event loop.
    ASSERT_TRUE(waitUntil([&] { return ::kill(oldSandbox, 0) != 0 && errno == ESRCH; }));
    ASSERT_TRUE(waitUntil([&] { return oldProcess.isNull(); }));
    EXPECT_TRUE(supervisor->isRunning());
    EXPECT_EQ(EngineIdentity::shared().pid(), current);
    EXPECT_EQ(supervisor->restartCount(), 0);
    EXPECT_EQ(supervisor->lastError(), QString());
    clock.advance(60s);
    EXPECT_EQ(EngineIdentity::shared().pid(), current);
    EXPECT_TRUE(waitUntil([&] { return answersStatus(*supervisor); }));
    EXPECT_EQ(peerPid(supervisor->socketPath()), current);
    EXPECT_TRUE(events.empty());
}

TEST_F(SupervisorTest, CharacterSplitAcrossReadsIsKeptWholeInTheEngineLog)
{
    makeSupervisor();
    startReady();
    const QString log = root.filePath("share/Corvanel/logs/engine.log");
    ASSERT_EQ(supervisor->engineLogPath(), log);
    const QByteArray expected = (kWholeLogLine + "\n" + QString::fromUtf8("the decoder said: ça va\n")).toUtf8();
    EXPECT_TRUE(waitUntil([&] { return fileBytes(log).size() >= expected.size(); }));
    EXPECT_EQ(fileBytes(log), expected);
    EXPECT_TRUE(supervisor->recentLog().contains(kWholeLogLine));
}

// Without bubblewrap no engine runs: the refusal is said once, in lastError, the log and the
// warnings, and nothing retries it behind the user's back.
TEST_F(SupervisorTest, WithoutTheSandboxNoEngineStartsAndTheRefusalIsSaidOnce)
{
    testing::LogCapture log;
    const QString missing = root.filePath("no-bwrap");
    makeSupervisor(missing);
    const QString message = "The speech engine cannot start: its sandbox (bubblewrap) is not available: " + missing +
                            " is not an executable file";
    const Clock::WallTime wall = clock.wallNow();
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        supervisor->start();
        ASSERT_TRUE(waitUntil([&] { return !supervisor->lastError().isNull(); }));
        EXPECT_EQ(supervisor->lastError(), message);
        EXPECT_FALSE(supervisor->isRunning());
        EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
        EXPECT_TRUE(childrenOfThisProcess().empty());
        clock.advance(60s);
        EXPECT_EQ(supervisor->restartCount(), 0);
    }
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{message.toStdString()});
    const QString line = EngineLogFile::record(wall, "ERROR " + message);
    EXPECT_EQ(supervisor->recentLog(), QStringList{line});
    EXPECT_EQ(fileBytes(data + "/logs/engine.log"), (line + "\n").toUtf8());
    EXPECT_TRUE(events.empty());
}

// The developer setting starts the engine itself, outside any namespace, and says so loudly.
TEST_F(SupervisorTest, TheDeveloperSettingRunsTheEngineUnconfinedAndSaysSo)
{
    testing::LogCapture log;
    makeSupervisor(root.filePath("no-bwrap"), true);
    const pid_t pid = startReady();

    const std::string warning = "THE ENGINE RUNS WITHOUT ITS SANDBOX: RAVLO_ENGINE_SANDBOX=off is set, so it can read "
                                "and change everything you can. Unset it unless you are developing RAVLO.";
    EXPECT_EQ(log.appWarnings(), std::vector<std::string>{warning});
    const QString line = EngineLogFile::record(clock.wallNow(), QString::fromStdString("WARNING " + warning));
    EXPECT_EQ(supervisor->recentLog().value(0), line);
    EXPECT_TRUE(fileBytes(data + "/logs/engine.log").startsWith((line + "\n").toUtf8()));
    EXPECT_EQ(peerPid(supervisor->socketPath()), pid);
    EXPECT_EQ(linkText(QStringLiteral("/proc/%1/ns/net").arg(pid)), linkText("/proc/self/ns/net"));
}

// An engine that replaces the engine log by a link to a file outside: under the sandbox it does
// not even see the logs folder; unconfined it can, and the application still writes nothing
// through the link and says so.
TEST_F(SupervisorTest, AnEngineCannotWriteOutsideThroughTheEngineLog)
{
    const QString outside = root.filePath("outside.txt");
    ASSERT_TRUE(testing::writeFile(outside, "precious\n"));
    const QString log = data + "/logs/engine.log";
    ASSERT_TRUE(testing::writeFile(log, "12:00:00 ERROR an earlier line\n"));
    setEngineOption("link-log " + QFile::encodeName(outside));
    for (const bool sandboxOff : {false, true}) {
        SCOPED_TRACE(sandboxOff ? "unconfined" : "sandboxed");
        testing::LogCapture warnings;
        makeSupervisor(QStringLiteral("/usr/bin/bwrap"), sandboxOff);
        startReady();
        ASSERT_TRUE(waitUntil([&] { return supervisor->recentLog().contains(kWholeLogLine); }));
        EXPECT_EQ(fileBytes(outside), "precious\n");
        const auto refusal = (log + " is a link or not a regular file: nothing is written to it").toStdString();
        if (sandboxOff) {
            EXPECT_TRUE(QFileInfo(log).isSymLink());
            const std::vector<std::string> said = warnings.appWarnings();
            EXPECT_NE(std::find(said.begin(), said.end(), refusal), said.end());
        } else {
            EXPECT_FALSE(QFileInfo(log).isSymLink());
            EXPECT_TRUE(fileBytes(log).contains(kWholeLogLine.toUtf8()));
        }
        supervisor->stop();
        supervisor.reset();
    }
}

TEST_F(SupervisorTest, ForeignEngineFilesWaitForTheSealThenLaunchOrAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files can be given to another user only as root";
    ASSERT_EQ(::chown(qPrintable(bundle + "/RAVLO Helper"), 65534, 65534), 0);
    struct Case {
        const char *name;
        bool intact;
    };
    for (const Case test : {Case{"an intact seal", true}, Case{"a broken seal", false}}) {
        SCOPED_TRACE(test.name);
        int validations = 0;
        BundleSeal answering([&] {
            ++validations;
            return test.intact;
        });
        DaemonSupervisor::Options options;
        options.supportFolder = data;
        options.bundleFolder = bundle;
        options.clock = &clock;
        options.seal = &answering;
        supervisor = std::make_unique<DaemonSupervisor>(options);

        supervisor->start(); // the seal is checked on the thread pool first
        EXPECT_FALSE(supervisor->isRunning());
        EXPECT_EQ(supervisor->lastError(), QString());
        ASSERT_TRUE(waitUntil(
            [&] { return (validations == 1 && !supervisor->lastError().isNull()) || supervisor->isRunning(); }));
        EXPECT_EQ(validations, 1);
        EXPECT_EQ(supervisor->isRunning(), test.intact);
        if (test.intact) {
            EXPECT_TRUE(waitUntil([&] { return answersStatus(*supervisor); }));
            supervisor->stop();
        } else {
            EXPECT_EQ(supervisor->recentLog().value(0),
                      EngineLogFile::record(
                          clock.wallNow(),
                          "ERROR refusing to launch: the interpreter at " + bundle +
                              "/RAVLO Helper is owned by another user and is not covered by this app's signature. This "
                              "application records the microphone and reads and types text in other applications, and "
                              "will not run code it cannot vouch for."));
        }
        supervisor.reset();
    }
}

// The start waits for nothing on this thread: bubblewrap's report of the engine's pid is read on
// the engine pool, so start() returns while a sandbox that never reports is still running, and
// the failure arrives later. The sandbox here prints its reason and waits for a gate file.
TEST_F(SupervisorTest, StartReturnsBeforeTheSandboxHasReportedTheEngine)
{
    const QString gate = root.filePath("gate");
    const QString launcher = root.filePath("silent-bwrap");
    ASSERT_TRUE(testing::writeFile(launcher, "#!/bin/sh\necho 'bwrap: no engine today'\nwhile [ ! -e '" +
                                                 QFile::encodeName(gate) + "' ]; do sleep 0.01; done\nexit 1\n"));
    ASSERT_EQ(::chmod(qPrintable(launcher), 0755), 0);
    makeSupervisor(launcher);

    supervisor->start();
    EXPECT_FALSE(supervisor->isRunning());
    EXPECT_TRUE(supervisor->lastError().isNull()) << "start() waited for the sandbox";

    ASSERT_TRUE(testing::writeFile(gate, ""));
    ASSERT_TRUE(waitUntil([&] { return !supervisor->lastError().isNull(); }));
    // Its reason is the refusal's; its exit is no crash of an engine.
    const QString message =
        "The speech engine cannot start: its sandbox (bubblewrap) is not available: no engine today";
    EXPECT_EQ(supervisor->lastError(), message);
    EXPECT_FALSE(supervisor->isRunning());
    EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
    EXPECT_TRUE(supervisor->findChildren<QProcess *>().isEmpty());
    EXPECT_EQ(supervisor->recentLog(), QStringList{EngineLogFile::record(clock.wallNow(), "ERROR " + message)});
    clock.advance(60s);
    EXPECT_EQ(supervisor->restartCount(), 0);
    EXPECT_TRUE(events.empty());
}

// Holds every thread of the engine pool until release() (or its end), so that a task given to
// the pool meanwhile waits in its queue.
class BusyEnginePool {
public:
    BusyEnginePool()
    {
        gate_->start();
        for (int i = 0; i < pool(Pool::engine).maxThreadCount(); ++i)
            holders_.push_back(detached(Pool::engine, [gate = gate_] { gate->future().waitForFinished(); }));
        waitUntil([&] { return pool(Pool::engine).activeThreadCount() == pool(Pool::engine).maxThreadCount(); });
    }
    ~BusyEnginePool() { release(); }

    void release()
    {
        if (!gate_->future().isFinished())
            gate_->finish();
        for (QFuture<void> &holder : holders_)
            holder.waitForFinished();
    }

private:
    std::shared_ptr<QPromise<void>> gate_ = std::make_shared<QPromise<void>>();
    std::vector<QFuture<void>> holders_;
};

// A launch still in flight when the supervisor is stopped or destroyed is waited for, and the
// engine it started does not outlive it. With every engine thread busy, the launch has not begun
// when the wait starts, and the wait runs it (and its continuation) on this thread.
TEST_F(SupervisorTest, TheEngineOfALaunchInFlightIsEndedByTheStopOrTheSupervisorsEnd)
{
    struct Case {
        const char *name;
        bool engineThreadsBusy;
        std::function<void()> end;
    };
    const auto stop = [&] {
        // The engine may be too young to have its SIGTERM handler yet, and as the first process
        // of its namespace it then ignores SIGTERM: the clock runs out the grace time.
        QTimer during; // fires inside stop()'s wait
        during.setSingleShot(true);
        QObject::connect(&during, &QTimer::timeout, [&] { clock.advance(DaemonSupervisor::kStopGrace); });
        during.start(0);
        supervisor->stop();
    };
    const auto destroy = [&] { supervisor.reset(); };
    const std::vector<Case> cases{{"stop", false, stop},
                                  {"destruction", false, destroy},
                                  {"stop, the engine threads busy", true, stop},
                                  {"destruction, the engine threads busy", true, destroy}};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_TRUE(childrenOfThisProcess().empty());
        makeSupervisor();
        std::optional<BusyEnginePool> busy;
        if (test.engineThreadsBusy)
            busy.emplace();
        supervisor->start();
        ASSERT_FALSE(supervisor->isRunning()) << "the launch has ended already";

        test.end();
        busy.reset();
        EXPECT_TRUE(waitUntil([&] { return childrenOfThisProcess().empty(); }));
        if (supervisor) {
            EXPECT_FALSE(supervisor->isRunning());
            EXPECT_EQ(supervisor->lastError(), QString());
            EXPECT_TRUE(waitUntil([&] { return supervisor->findChildren<QProcess *>().isEmpty(); }));
            clock.advance(60s);
            EXPECT_FALSE(supervisor->isRunning());
            EXPECT_EQ(supervisor->restartCount(), 0);
        }
        EXPECT_EQ(EngineIdentity::shared().pid(), std::nullopt);
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(SupervisorTest, RealEngineServesUnderTheSandboxAndEndsOnSigterm)
{
    const QString engine = QStringLiteral(RAVLO_REAL_ENGINE);
    if (engine.isEmpty())
        GTEST_SKIP() << "this build has no engine program";
    ASSERT_TRUE(QFile::remove(bundle + "/RAVLO Helper"));
    ASSERT_TRUE(QFile::copy(engine, bundle + "/RAVLO Helper"));
    testing::LogCapture log;
    makeSupervisor();
    int listening = 0;
    QObject::connect(supervisor.get(), &DaemonSupervisor::engineListening, [&] { ++listening; });
    const pid_t pid = startReady();
    EXPECT_EQ(peerPid(supervisor->socketPath()), pid);
    // The engine's own words that it serves requests are recognised.
    EXPECT_TRUE(waitUntil([&] { return listening == 1; }));
    // The application's own connections reach it through the handover, inside the sandbox too
    // (no pid is given to check, so the socket would not do).
    const DaemonClient handedOver(
        supervisor->socketPath(), [] { return std::optional<qint32>(); },
        [] { return EngineIdentity::shared().handover(); });
    const auto status = handedOver.roundTrip(R"({"op":"status"})", 10);
    ASSERT_TRUE(status.ok()) << status.error().errorDescription().toStdString();
    EXPECT_TRUE(QJsonDocument::fromJson(status.value()).object().value("ok").toBool()) << status.value().toStdString();

    // Should the engine ignore SIGTERM, the clock runs out the grace time after 5 s, so the
    // test ends (and fails) instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] { clock.advance(DaemonSupervisor::kStopGrace); });
    guard.start(5000);
    supervisor->stop();
    EXPECT_TRUE(log.appWarnings().empty()) << "the engine needed SIGKILL";
    EXPECT_TRUE(waitUntil([&] { return testing::hasEnded(pid); }));
}

} // namespace
} // namespace ravlo
