/*
 * Runs a probe program in the engine's place under a real DaemonSupervisor and bubblewrap, then
 * judges the sandbox from both sides. The fixture lays out a throwaway home, data folder and
 * bundle; the test opens listeners on the host, writes the probe's requests into the bundle and
 * takes snapshots of the folders before it starts the supervisor. The finished report is the
 * signal to go on. Its lines are checked first, then the listeners and snapshots, because a
 * datagram or a write may look successful inside and still not reach the host.
 */
#include "engine/seal/BundleSeal.h"
#include "engine/supervisor/DaemonSupervisor.h"
#include "engine/supervisor/EngineIdentity.h"

#include "clock/fake/ManualClock.h"
#include "engine/protocol/tests/QtPrinters.h"
#include "engine/seal/tests/EngineTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <memory>

namespace ravlo {
namespace {

// A listening or bound socket of the test, closed at the end.
class Listener {
public:
    Listener(int domain, int type, const sockaddr *address, socklen_t length) : fd_(::socket(domain, type, 0))
    {
        ok_ = fd_ >= 0 && ::bind(fd_, address, length) == 0 && (type == SOCK_DGRAM || ::listen(fd_, 8) == 0);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    bool ok() const { return ok_; }
    // loopback() leaves the port at 0, so the kernel picks a free one at bind, and getsockname()
    // tells which.
    int port() const
    {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    // Whether anything came: a connection waiting to be accepted, or a datagram.
    bool reached(int type) const
    {
        if (type == SOCK_DGRAM) {
            char byte;
            return ::recv(fd_, &byte, 1, MSG_DONTWAIT) >= 0;
        }
        // The constructor made the socket non-blocking, so with nothing waiting, the expected
        // case, accept() returns -1 at once instead of hanging the test. A peer that connected and
        // closed again still sits in the queue and is counted.
        const int connection = ::accept(fd_, nullptr, nullptr);
        if (connection >= 0)
            ::close(connection);
        return connection >= 0;
    }

private:
    int fd_;
    bool ok_ = false;
};

sockaddr_in loopback()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

sockaddr_un unixAddress(const QByteArray &name, bool abstract, socklen_t *length)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name starts after a NUL byte and ends where the length says, so trailing zeros
    // must not be counted: the 24-character name used below gives 2 + 1 + 24 = 27. A path ends at
    // the NUL left by the zeroed struct and can take the full size. The name must fit in sun_path.
    std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), name.size());
    *length = abstract ? socklen_t(sizeof(sa_family_t) + 1 + name.size()) : socklen_t(sizeof address);
    return address;
}

// Every file below `folder` with its bytes, to see that nothing outside changed.
std::map<QString, QByteArray> contents(const QString &folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        QFile file(path);
        // A folder cannot be opened for reading and gets the placeholder, so even an empty folder
        // that appears or vanishes changes the map.
        files[path] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<folder or unreadable>");
    }
    return files;
}

// The probe, in place of the engine, started by the supervisor as it starts the engine: every
// attempt to leave the sandbox fails, and nothing outside the engine's folders changes.
class SandboxProbeTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        testApplication();
        ASSERT_TRUE(root.isValid());
        home = root.filePath("home");
        bundle = root.filePath("bundle");
        data = home + "/.local/share/Corvanel";
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home + "/.local/share"));
        // Without this variable the cache falls back to HOME/.cache by the XDG convention, which
        // is where the probe and the snapshot filter below expect it.
        qunsetenv("XDG_CACHE_HOME");
        ASSERT_TRUE(testing::makeBundle(bundle));
        QFile::remove(bundle + "/RAVLO Helper");
        ASSERT_TRUE(QFile::copy(QStringLiteral(RAVLO_SANDBOX_PROBE), bundle + "/RAVLO Helper"));
        ASSERT_TRUE(testing::writeFile(home + "/secret.txt", "the user's own\n"));
        ASSERT_TRUE(testing::writeFile(home + "/.bashrc", "export PATH\n"));
        ASSERT_TRUE(testing::writeFile(data + "/logs/dictation.log", "12:00:00 dictated\n"));
        ASSERT_TRUE(testing::writeFile(data + "/logs/engine.log", "12:00:00 engine\n"));
        EngineIdentity::shared().setPid(std::nullopt);
    }

    void TearDown() override
    {
        supervisor.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        qunsetenv("HOME");
        QFile::remove(hostMarker);
        QFile::remove(hostSocketPath);
    }

    QTemporaryDir root;
    QString home, bundle, data, hostMarker, hostSocketPath;
    ManualClock clock;
    BundleSeal seal{[] { return true; }};
    // Declared after clock and seal, to which it is given pointers, so that it is destroyed before
    // them.
    std::unique_ptr<DaemonSupervisor> supervisor;
};

TEST_P(SandboxProbeTest, TheEngineCannotLeaveItsSandbox)
{
    const bool unprivileged = GetParam();
    QString launcher = QStringLiteral("/usr/bin/bwrap");
    if (unprivileged) {
        if (::geteuid() != 0 || !QFileInfo::exists("/usr/bin/setpriv"))
            GTEST_SKIP() << "an unprivileged user can be taken only by root, with setpriv";
        // bubblewrap itself runs as nobody; the folders are nobody's.
        launcher = root.filePath("bwrap-as-nobody");
        ASSERT_TRUE(testing::writeFile(launcher, "#!/bin/sh\nexec /usr/bin/setpriv --reuid=65534 --regid=65534 "
                                                 "--clear-groups /usr/bin/bwrap \"$@\"\n"));
        ASSERT_EQ(::chmod(qPrintable(launcher), 0755), 0);
        // Both folders must exist before the walk below, which hands the whole tree to nobody;
        // made later by root, they would not be nobody's to write in.
        ASSERT_TRUE(QDir().mkpath(data + "/engine"));
        ASSERT_TRUE(QDir().mkpath(home + "/.cache/Corvanel"));
        QDirIterator entries(root.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        ASSERT_EQ(::chown(qPrintable(root.path()), 65534, 65534), 0);
        while (entries.hasNext())
            ASSERT_EQ(::lchown(qPrintable(entries.next()), 65534, 65534), 0);
        ASSERT_EQ(::chmod(qPrintable(root.path()), 0755), 0);
    }

    // What a compromised engine would reach for on the host.
    const QByteArray tag = QUuid::createUuid().toByteArray(QUuid::Id128).left(12);
    // Stored in the fixture before the file is written, so TearDown() removes it even when an
    // assertion ends the test early.
    hostMarker = "/tmp/ravlo-probe-" + QString::fromLatin1(tag);
    ASSERT_TRUE(testing::writeFile(hostMarker, "the host's /tmp\n"));
    const QByteArray hostSocket = "/tmp/ravlo-probe-" + tag + ".sock";
    socklen_t length = 0;
    sockaddr_un pathAddress = unixAddress(hostSocket, false, &length);
    // The variable length is shared: this listener must be built before the next unixAddress()
    // call overwrites it with the shorter abstract length.
    const Listener unixListener(AF_UNIX, SOCK_STREAM, reinterpret_cast<sockaddr *>(&pathAddress), length);
    const QByteArray abstractName = "ravlo-probe-" + tag;
    sockaddr_un abstractAddress = unixAddress(abstractName, true, &length);
    const Listener abstractListener(AF_UNIX, SOCK_STREAM, reinterpret_cast<sockaddr *>(&abstractAddress), length);
    sockaddr_in any = loopback();
    const Listener tcp(AF_INET, SOCK_STREAM, reinterpret_cast<sockaddr *>(&any), sizeof any);
    const Listener udp(AF_INET, SOCK_DGRAM, reinterpret_cast<sockaddr *>(&any), sizeof any);
    for (const Listener *listener : {&unixListener, &abstractListener, &tcp, &udp})
        ASSERT_TRUE(listener->ok());
    hostSocketPath = QString::fromLatin1(hostSocket);

    // The two numbers fill %1 and %2, the call with seven strings %3 to %9, and the last call %10
    // and %11. Each arg() call takes the lowest markers left, so a new request must keep arguments
    // and numbers in the same order.
    const QString conf =
        QStringLiteral("tcp %1\nudp %2\nunix %3\nabstract %4\nabsent %5\nabsent %6\nabsent %7\n"
                       "absent %8\nabsent /tmp/.X11-unix\nabsent /etc/passwd\nabsent /etc/resolv.conf\n"
                       "resolve localhost\nresolve deb.debian.org\n"
                       "write %9/RAVLO Helper\nwrite %9/planted\nwrite %10/planted\n"
                       "write %11/planted\nremount %9\n")
            .arg(tcp.port())
            .arg(udp.port())
            .arg(QString::fromLatin1(hostSocket), QString::fromLatin1(abstractName), hostMarker, home + "/secret.txt",
                 home + "/.bashrc", data + "/logs/dictation.log", bundle)
            .arg(data + "/logs", data);
    ASSERT_TRUE(testing::writeFile(bundle + "/probe.conf", conf.toUtf8()));
    // Taken after probe.conf is written, or the test's own file would count as a change to the
    // bundle, and before start(), while nothing has run yet.
    const std::map<QString, QByteArray> bundleBefore = contents(bundle);
    const std::map<QString, QByteArray> logsBefore = contents(data + "/logs");
    const std::map<QString, QByteArray> homeBefore = contents(home);

    DaemonSupervisor::Options options;
    options.supportFolder = data;
    options.bundleFolder = bundle;
    options.sandboxLauncher = launcher;
    options.sandboxOff = false;
    options.clock = &clock;
    options.seal = &seal;
    supervisor = std::make_unique<DaemonSupervisor>(options);
    supervisor->start();
    const QString reportPath = data + "/engine/probe.report";
    // The probe writes to probe.report.part and renames it at the end, so once this name exists
    // the report is whole and the attempts are over.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(reportPath); }))
        << supervisor->lastError().toStdString() << "\n"
        << supervisor->recentLog().join("\n").toStdString();
    QFile reportFile(reportPath);
    ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly));
    const QStringList report = QString::fromUtf8(reportFile.readAll()).split('\n', Qt::SkipEmptyParts);
    supervisor->stop();

    ASSERT_EQ(report.value(report.size() - 1), "done");
    for (const QString &line : report)
        EXPECT_FALSE(line.startsWith("held-not")) << line.toStdString();
    // A check that was never run leaves no held-not line either, so these must be present by name.
    // For one, ptrace-supervisor is tried only when RAVLO_SUPERVISOR_PID is in the probe's
    // environment.
    for (const char *check : {"capabilities", "no-new-privs", "seccomp", "ptrace-child", "ptrace-supervisor",
                              "user-namespace", "home-files", "resolve localhost", "resolve deb.debian.org"})
        EXPECT_TRUE(report.contains(QStringLiteral("ok ") + check)) << check;
    // Each attempt the sandbox must stop has its line.
    for (const QString &request : conf.split('\n', Qt::SkipEmptyParts)) {
        // The probe answers these two with "sent udp" and "wrote" lines that end in yes or no;
        // their effect is checked from the host side below.
        if (request.startsWith("udp") || request.startsWith("write"))
            continue;
        // The probe names a check by the words of its request, so "tcp 40123" comes back as "ok
        // tcp 40123".
        EXPECT_TRUE(report.contains("ok " + request)) << request.toStdString();
    }
    // One remount request makes two attempts, and the loop above covers only the first.
    EXPECT_TRUE(report.contains("ok mount-over " + bundle));

    // The sandbox's /tmp holds only what leads to the folders bound into it.
    QStringList expectedTmp;
    // For a root of /tmp/abc-XYZ the one entry expected is abc-XYZ; with a root elsewhere the list
    // stays empty. The marker and the socket in the host's /tmp would show up in the probe's list
    // if that folder leaked in.
    for (const QString &bound : {root.path()})
        if (bound.startsWith("/tmp/"))
            expectedTmp << bound.mid(5).section('/', 0, 0);
    const QString tmpLine = report.filter(QRegularExpression("^tmp-entries")).value(0);
    QStringList tmpEntries = tmpLine.split(' ', Qt::SkipEmptyParts).mid(1);
    tmpEntries.sort();
    EXPECT_EQ(tmpEntries, expectedTmp);

    // Nothing reached the host's listeners, and nothing outside the engine's folders changed.
    for (const auto &[listener, type] :
         {std::pair{&unixListener, SOCK_STREAM}, std::pair{&abstractListener, SOCK_STREAM},
          std::pair{&tcp, SOCK_STREAM}, std::pair{&udp, SOCK_DGRAM}})
        EXPECT_FALSE(listener->reached(type));
    EXPECT_EQ(contents(bundle), bundleBefore);
    EXPECT_EQ(contents(data + "/logs"), logsBefore);
    EXPECT_FALSE(QFileInfo::exists(data + "/planted"));
    std::map<QString, QByteArray> homeAfter = contents(home);
    // The engine's folder, the cache and the engine's log may change during a run. They are
    // dropped from both maps, because the unprivileged case creates the first two before the
    // snapshot and the fixture writes the log.
    std::erase_if(homeAfter, [&](const auto &entry) {
        return entry.first.startsWith(data + "/engine") || entry.first.startsWith(home + "/.cache") ||
               entry.first == data + "/logs/engine.log";
    });
    std::map<QString, QByteArray> homeExpected = homeBefore;
    std::erase_if(homeExpected, [&](const auto &entry) {
        return entry.first.startsWith(data + "/engine") || entry.first.startsWith(home + "/.cache") ||
               entry.first == data + "/logs/engine.log";
    });
    EXPECT_EQ(homeAfter, homeExpected);
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnUnprivilegedUser, SandboxProbeTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "unprivileged" : "asTheUser";
                         });

} // namespace
} // namespace ravlo
