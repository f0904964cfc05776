/*
 * Drives DaemonClient::roundTrip over real Unix sockets and compares what it answers, what the
 * other side received and what was logged. A transport test makes a SocketFolder, puts a peer in
 * place where it needs one, and calls a client built on the same path. The peer is a scripted
 * server in this process, a thread at the engine's end of a handover, or a forked child that can
 * run as another user. The peer has to be listening before the call, and its record is read after
 * the call returns.
 */
#include "engine/protocol/DaemonClient.h"

#include "QtPrinters.h"
#include "ScriptedSocketServer.h"
#include "base/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using ravlo::DaemonClient;
using ravlo::testing::LogCapture;
using ravlo::testing::PeerScript;
using ravlo::testing::ScriptedSocketServer;
using ClientError = DaemonClient::ClientError;

namespace {

const std::string foreignPeerLine =
    "RAVLO: the process on the engine's socket is not the engine this app started; not using it";
// The id is fixed so that the received bytes can be compared exactly. The request has no line feed
// of its own; the tests expect the client to add it.
const QByteArray statusRequest = R"({"op":"status","id":"0123abcd","params":{}})";

// A folder of its own under /tmp, short enough for socket paths of every length the tests
// need, and open to every user (a listener of another user makes its socket there).
class SocketFolder {
public:
    SocketFolder()
    {
        // mkdtemp writes the final name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/ravlo-e1-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        // mkdtemp creates the folder with mode 0700. The chmod that follows opens it to others,
        // and unlike a mode given at creation it is not cut down by the umask.
        path_ = pattern;
        ::chmod(path_.c_str(), 0777);
    }
    ~SocketFolder()
    {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the folder while the other object still uses it.
    SocketFolder(const SocketFolder &) = delete;
    SocketFolder &operator=(const SocketFolder &) = delete;

    // A socket path of exactly `bytes` bytes inside the folder.
    std::string pathOfLength(std::size_t bytes) const
    {
        // The folder's path has 20 bytes and the slash makes 21, so a path of 107 bytes gets 86
        // times "s" as its file name. `bytes` must not be below the prefix's size, because the
        // unsigned subtraction would wrap to a huge count.
        const std::string prefix = path_ + "/";
        return prefix + std::string(bytes - prefix.size(), 's');
    }
    std::string socketPath() const { return path_ + "/engine.sock"; }

private:
    std::string path_;
};

// The scripted server runs inside the test process, so the pid of its end of the connection is the
// test's own.
std::optional<qint32> ownPid()
{
    return static_cast<qint32>(::getpid());
}

QString qPath(const std::string &path)
{
    return QString::fromStdString(path);
}

std::string text(const QByteArray &bytes)
{
    return bytes.toStdString();
}

} // namespace

TEST(DaemonClientErrors, DescribeEachCase)
{
    EXPECT_EQ(ClientError::engine("model is loading").errorDescription(), "model is loading");
    EXPECT_EQ(ClientError::notRunning().errorDescription(), "The RAVLO engine isn't running.");
    EXPECT_EQ(ClientError::timedOut().errorDescription(), "The engine didn't respond in time.");
    EXPECT_EQ(ClientError::malformed().errorDescription(), "The engine sent a malformed reply.");
}

// One exchange against a scripted peer: what comes back, what the peer received, what was
// logged.
TEST(DaemonClientTransport, ExchangesFollowTheFramingAndThePeerCheck)
{
    // What the client is told to expect, not who listens: the listener is this process in each
    // row.
    enum class Peer { ours, otherPid, noPid, zeroPid, unchecked };
    struct Case {
        const char *name;
        // The pieces the peer sends, in order; with none it closes without answering.
        std::vector<std::string> chunks;
        Peer peer;
        std::optional<std::string> reply; // nothing: the error below
        // Compared only when `reply` is empty; rows with a reply carry notRunning as a filler.
        ClientError error;
        // False marks a row in which the client refuses the peer, which also means that one
        // warning is expected.
        bool requestArrives;
    };
    // 200,022 bytes, well past 64 KiB (65,536), so the reply cannot be returned whole from a
    // single read of that size.
    const std::string large = "{\"ok\":true,\"text\":\"" + std::string(200000, 'x') + "\"}\n";
    const std::vector<Case> cases = {
        {"one piece", {"{\"ok\":true}\n"}, Peer::ours, "{\"ok\":true}\n", ClientError::notRunning(), true},
        {"no line feed, then close", {"{\"ok\":true}"}, Peer::ours, "{\"ok\":true}", ClientError::notRunning(), true},
        {"split across reads",
         {"{\"ok\"", ":tr", "ue}\n"},
         Peer::ours,
         "{\"ok\":true}\n",
         ClientError::notRunning(),
         true},
        {"bytes after a line feed in the same read stay",
         {"{\"ok\":true}\n{\"x\":1}\n"},
         Peer::ours,
         "{\"ok\":true}\n{\"x\":1}\n",
         ClientError::notRunning(),
         true},
        {"over 64 KiB, returned whole", {large}, Peer::ours, large, ClientError::notRunning(), true},
        {"closed before any byte: empty reply", {}, Peer::ours, std::nullopt, ClientError::timedOut(), true},
        {"no expected-peer callback: not checked",
         {"{\"ok\":true}\n"},
         Peer::unchecked,
         "{\"ok\":true}\n",
         ClientError::notRunning(),
         true},
        {"foreign listener: another pid",
         {"{\"ok\":true}\n"},
         Peer::otherPid,
         std::nullopt,
         ClientError::notRunning(),
         false},
        {"no engine started", {"{\"ok\":true}\n"}, Peer::noPid, std::nullopt, ClientError::notRunning(), false},
        {"expected pid below 1", {"{\"ok\":true}\n"}, Peer::zeroPid, std::nullopt, ClientError::notRunning(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SocketFolder folder;
        ScriptedSocketServer server(folder.socketPath(), {PeerScript{c.chunks}});
        DaemonClient::ExpectedPeer expected;
        switch (c.peer) {
        case Peer::ours:
            expected = ownPid;
            break;
        case Peer::otherPid:
            // A pid other than the test's own serves here; no process needs to have it.
            expected = [] { return std::optional<qint32>(::getpid() + 1); };
            break;
        case Peer::noPid:
            expected = [] { return std::optional<qint32>(); };
            break;
        case Peer::zeroPid:
            expected = [] { return std::optional<qint32>(0); };
            break;
        // `expected` stays an empty callback, which turns the peer check off, unlike a callback
        // that answers nothing.
        case Peer::unchecked:
            break;
        }
        const DaemonClient client(qPath(folder.socketPath()), expected);
        const LogCapture log;

        const auto result = client.roundTrip(statusRequest, 8);

        if (c.reply) {
            ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
            EXPECT_EQ(text(result.value()), *c.reply);
        } else {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error(), c.error);
        }
        const bool refused = !c.requestArrives;
        EXPECT_EQ(log.appWarnings(), refused ? std::vector<std::string>{foreignPeerLine} : std::vector<std::string>{});
        const std::vector<std::string> received = server.finish();
        // One entry even for a refused peer: the client does connect, since the check needs a
        // connection to look at, but closes it without sending a byte. The entry is then an empty
        // string.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], c.requestArrives ? text(statusRequest) + "\n" : std::string());
    }
}

namespace {

// The engine's side of the handover for one connection: takes the descriptor handed over on
// `engineEnd`, reads the request to its line feed, answers `reply` and answers what it read.
std::string serveOneHandedOver(int engineEnd, const std::string &reply)
{
    // A descriptor travels as ancillary data beside ordinary data. The sender adds one byte to
    // carry it, which is why recvmsg has to return exactly 1 below.
    char byte = 0;
    iovec data{&byte, 1};
    // The buffer is read through cmsghdr pointers, so it needs that type's alignment. CMSG_SPACE
    // counts the header and padding as well as the int.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_CMSG_CLOEXEC marks the received descriptor close-on-exec as it arrives, leaving no
    // moment in which a program started elsewhere could inherit it. A missing control header means
    // that the byte came without a descriptor.
    if (::recvmsg(engineEnd, &message, MSG_CMSG_CLOEXEC) != 1 || CMSG_FIRSTHDR(&message) == nullptr)
        return "(nothing handed over)";
    int fd = -1;
    // Copied bytewise because CMSG_DATA is not guaranteed to be aligned for an int.
    std::memcpy(&fd, CMSG_DATA(CMSG_FIRSTHDR(&message)), sizeof fd);
    std::string request;
    char chunk[4096];
    ssize_t got = 0;
    // The request may arrive in several pieces, so reading goes on until the last byte is a line
    // feed. A close or an error ends the loop too, and the caller then sees the incomplete
    // request.
    while ((request.empty() || request.back() != '\n') && (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
        request.append(chunk, static_cast<std::size_t>(got));
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    ::close(fd);
    return request;
}

} // namespace

TEST(DaemonClientTransport, HandsItsConnectionToTheEngineOverTheHandover)
{
    // Nothing listens on the socket path and no engine pid is known: with a handover neither
    // is used.
    const SocketFolder folder;
    const auto handover = std::make_shared<ravlo::EngineHandover>();
    ASSERT_TRUE(handover->isOpen());
    // The second callback answers no pid and the third supplies the handover. The lambda's copy of
    // the shared pointer keeps the handover alive as long as the client.
    const DaemonClient client(
        qPath(folder.socketPath()), [] { return std::optional<qint32>(); },
        [handover] { return std::shared_ptr<const ravlo::EngineHandover>(handover); });
    std::string received;
    // The engine's side needs its own thread, because roundTrip blocks until the reply is there.
    std::thread engine([&] { received = serveOneHandedOver(handover->engineEnd(), "{\"ok\":true}\n"); });
    const auto result = client.roundTrip(statusRequest, 8);
    // `received` is written by the thread, so it may be read only after the join.
    engine.join();
    ASSERT_TRUE(result.ok()) << result.error().errorDescription().toStdString();
    EXPECT_EQ(text(result.value()), "{\"ok\":true}\n");
    EXPECT_EQ(received, text(statusRequest) + "\n");

    // Once the engine's end is gone, nothing takes the connection: the engine is not running.
    handover->closeEngineEnd();
    const auto afterwards = client.roundTrip(statusRequest, 8);
    ASSERT_FALSE(afterwards.ok());
    EXPECT_EQ(afterwards.error(), ClientError::notRunning());
}

TEST(DaemonClientTransport, NothingListeningIsNotRunningWithoutALogLine)
{
    const SocketFolder folder;
    // Nothing creates the socket file, so there is no peer to check. The test looks at all
    // captured messages, not just the app's warnings.
    const DaemonClient client(qPath(folder.socketPath()), ownPid);
    const LogCapture log;
    const auto result = client.roundTrip(statusRequest, 8);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ClientError::notRunning());
    EXPECT_TRUE(log.messages.empty());
}

TEST(DaemonClientTransport, APathOf107BytesConnectsAnd108FailsWithoutConnecting)
{
    const SocketFolder folder;
    {
        SCOPED_TRACE("107 bytes");
        // sun_path holds 108 bytes on Linux, so 107 is the longest path that leaves room for the
        // closing NUL.
        const std::string path = folder.pathOfLength(107);
        ScriptedSocketServer server(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const auto result = DaemonClient(qPath(path), ownPid).roundTrip(statusRequest, 8);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(text(result.value()), "{\"ok\":true}\n");
        EXPECT_EQ(server.finish().size(), 1u);
    }
    {
        SCOPED_TRACE("108 bytes");
        const std::string path = folder.pathOfLength(108);
        // Linux lets a listener fill all 108 bytes of sun_path without a NUL, so a client that
        // tried to connect would reach it.
        ScriptedSocketServer server(path, {PeerScript{{"{\"ok\":true}\n"}}});
        const LogCapture log;
        const auto result = DaemonClient(qPath(path), ownPid).roundTrip(statusRequest, 8);
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), ClientError::notRunning());
        EXPECT_EQ(log.appWarnings(),
                  std::vector<std::string>{
                      "RAVLO: the engine's socket path is too long (108 bytes, at most 107 fit); not connecting"});
        // Empty means that no connection was accepted at all; a refused peer would leave one empty
        // entry.
        EXPECT_TRUE(server.finish().empty()) << "a connection was made";
    }
}

// The one test that waits in real time: a silent peer ends in a time-out, not before the
// receive limit (the whole seconds of 1.9 s) has passed. How much later depends on the machine.
TEST(DaemonClientTransport, ASilentPeerTimesOutAfterTheWholeSecondsOfTheLimit)
{
    const SocketFolder folder;
    // holdOpen is essential: a peer that closes without a byte also gives timedOut, but at once,
    // and the error check alone could not tell the two apart.
    ScriptedSocketServer server(folder.socketPath(), {PeerScript{{}, /*holdOpen=*/true}});
    const DaemonClient client(qPath(folder.socketPath()), ownPid);

    const auto start = std::chrono::steady_clock::now();
    const auto result = client.roundTrip(statusRequest, 1.9);
    const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;

    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), ClientError::timedOut());
    // The whole seconds of 1.9 are 1; asking for 0.9 leaves a tenth of a second for differences
    // between timers.
    EXPECT_GE(waited.count(), 0.9);
    // The time-out came while waiting for the reply: the whole request had been delivered.
    EXPECT_EQ(server.finish(), std::vector<std::string>{text(statusRequest) + "\n"});
}

namespace {

// A listener in a child process, running as `uid` when given (the test must then be root). It
// answers {"ok":true} to a request and reports how many bytes it received.
class ChildListener {
public:
    ChildListener(const std::string &path, std::optional<uid_t> uid)
    {
        // Two pipes from child to parent: `ready` says that the child is listening, `report_`
        // later brings its byte count.
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(report_) != 0)
            throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0)
            runChild(path, uid, ready[1], report_[1]); // never returns
        ::close(ready[1]);
        ::close(report_[1]);
        // Waits until the child listens, so that a client cannot connect too early. The parent's
        // write ends are closed by now, so a child that exits early makes the read return 0
        // instead of blocking forever.
        char byte = 0;
        const bool listening = ::read(ready[0], &byte, 1) == 1 && byte == 'r';
        ::close(ready[0]);
        if (!listening)
            throw std::runtime_error("the child could not listen");
    }
    ~ChildListener()
    {
        ::close(report_[0]);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    pid_t pid() const { return pid_; }

    // The bytes of the request the child received, once the client has closed.
    long receivedBytes()
    {
        // Stays -1 when the child ends without a report, which keeps that apart from a true count
        // of 0.
        long total = -1;
        if (::read(report_[0], &total, sizeof total) != sizeof total)
            return -1;
        return total;
    }

private:
    // Only async-signal-safe calls: the parent has threads.
    [[noreturn]] static void runChild(const std::string &path, std::optional<uid_t> uid, int ready, int report)
    {
        // The group goes first: once the process has given up root with setuid, it may no longer
        // change its group.
        if (uid && (::setgid(*uid) != 0 || ::setuid(*uid) != 0))
            ::_exit(2);
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        // Zero-filled, so the copied path is followed by a NUL as long as it is shorter than
        // sun_path; the folder's socketPath has 32 bytes.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener, 1) != 0)
            ::_exit(3);
        // Sent only after listen has succeeded; from here on a connection is queued even before
        // accept runs.
        [[maybe_unused]] ssize_t ignored = ::write(ready, "r", 1);
        const int connection = ::accept(listener, nullptr, nullptr);
        long total = 0;
        char buffer[256];
        for (;;) {
            const ssize_t count = ::read(connection, buffer, sizeof buffer);
            // 0 is the client's close, which is how a refused connection ends with a total of 0.
            if (count <= 0)
                break;
            total += count;
            // The line feed closes the request, so checking the last byte of each piece is enough
            // to know that it is complete.
            if (buffer[count - 1] == '\n') {
                ignored = ::write(connection, "{\"ok\":true}\n", 12);
                break;
            }
        }
        ignored = ::write(report, &total, sizeof total);
        ::_exit(0);
    }

    pid_t pid_ = -1;
    int report_[2] = {-1, -1};
};

} // namespace

struct PeerUserCase {
    const char *name;
    std::optional<uid_t> uid; // nothing: the test's own user
    bool accepted;
};

// googletest finds this by argument type and prints the row's name instead of the struct's raw
// bytes.
void PrintTo(const PeerUserCase &c, std::ostream *out)
{
    *out << c.name;
}

class DaemonClientPeerUser : public ::testing::TestWithParam<PeerUserCase> {};

// The listener's process id is the expected one in both rows; only its user differs.
TEST_P(DaemonClientPeerUser, ThePeerMustBeTheEnginesProcessAndRunAsThisUser)
{
    const PeerUserCase &c = GetParam();
    // Only root may switch to another user, so without it the "nobody" row is skipped and "ours"
    // still runs.
    if (c.uid && ::getuid() != 0)
        GTEST_SKIP() << "needs root to listen as another user";
    const SocketFolder folder;
    ChildListener listener(folder.socketPath(), c.uid);
    const pid_t childPid = listener.pid();
    const DaemonClient client(qPath(folder.socketPath()), [childPid] { return std::optional<qint32>(childPid); });
    const LogCapture log;

    const auto result = client.roundTrip(statusRequest, 8);

    if (c.accepted) {
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(text(result.value()), "{\"ok\":true}\n");
        EXPECT_TRUE(log.appWarnings().empty());
        // The extra byte is the line feed that the client adds.
        EXPECT_EQ(listener.receivedBytes(), statusRequest.size() + 1);
    } else {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error(), ClientError::notRunning());
        EXPECT_EQ(log.appWarnings(), std::vector<std::string>{foreignPeerLine});
        // 0 and not -1: the child accepted a connection and saw it close without data.
        EXPECT_EQ(listener.receivedBytes(), 0);
    }
}

// The last argument names each instance after its row, so the tests end in /ours and /nobody
// instead of an index.
INSTANTIATE_TEST_SUITE_P(Users, DaemonClientPeerUser,
                         ::testing::Values(PeerUserCase{"ours", std::nullopt, true},
                                           PeerUserCase{"nobody", uid_t{65534}, false}),
                         [](const auto &info) { return std::string(info.param.name); });
