// The engine's socket and handover in process, with a stand-in for the engine's reply and, where
// time matters, a manual clock: the read limits, the large requests, the cap on connections, the
// application's own connections and the stop that answers the requests under way.

#include "HandoverPair.h"
#include "ManualClock.h"
#include "SocketClient.h"
#include "SocketServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace ravlo::helper {
namespace {

using testing::HandoverPair;
using testing::ManualClock;
using testing::SocketClient;
using testing::TempFolder;

constexpr auto kGuard = std::chrono::seconds(60); // only against a hang

// The socket and a handover served on a thread of their own until the object goes.
class ServedSocket {
public:
    ServedSocket(SocketServer::Respond respond, ConnectionLoop::Settings settings = {})
        : path_((folder_.path() / "engine.sock").string()), handover_(application_.releaseEngineEnd()),
          server_(path_, std::move(respond), {.connections = settings, .clock = &clock_, .handover = &handover_})
    {
        server_.listen();
        if (::pipe2(stop_, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        thread_ = std::thread([this] { server_.run(stop_[0]); });
    }
    ~ServedSocket()
    {
        stop();
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    // Asks the loop to stop; returns once it has.
    void stop()
    {
        if (!thread_.joinable())
            return;
        [[maybe_unused]] const ssize_t written = ::write(stop_[1], "x", 1);
        thread_.join();
    }
    const std::string &path() const { return path_; }
    ManualClock &clock() { return clock_; }
    // A connection of the application's own, handed over (the caller closes it).
    int handOver() const { return application_.connect(); }
    HandoverPair &application() { return application_; }

private:
    TempFolder folder_;
    ManualClock clock_;
    std::string path_;
    HandoverPair application_;
    Handover handover_;
    SocketServer server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

std::string echo(std::string_view request)
{
    return "{\"bytes\":" + std::to_string(request.size()) + ",\"ok\":true}\n";
}

const std::string kSmallReply = "{\"bytes\":2,\"ok\":true}\n"; // the echo of "{}"
const std::string kStalledReply = "{\"error\":\"the request stopped arriving before it was complete\",\"ok\":false}\n";

// A request of `bytes` bytes before its line feed, which the echo answers with that number.
std::string requestOf(std::size_t bytes)
{
    return "\"" + std::string(bytes - 2, 'a') + "\"\n";
}

// Whether the engine has closed `fd` (looked at without waiting: the caller knows the engine
// has done whatever it was going to do to it).
bool closedByTheEngine(int fd)
{
    pollfd looked{fd, POLLIN, 0};
    if (::poll(&looked, 1, 0) != 1)
        return false;
    char byte = 0;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// Clients that each send `bytes` on a thread of their own and then stay connected. When the
// object goes their connections are shut down (ending a send the engine does not read) and
// the threads joined.
class Senders {
public:
    Senders(std::vector<int> fds, const std::string &bytes) : fds_(std::move(fds))
    {
        for (const int fd : fds_) {
            std::promise<bool> sent;
            sent_.push_back(sent.get_future());
            threads_.emplace_back(
                [fd, &bytes, sent = std::move(sent)]() mutable { sent.set_value(SocketClient::sendAll(fd, bytes)); });
        }
    }
    ~Senders()
    {
        for (const int fd : fds_)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread &thread : threads_)
            thread.join();
        for (const int fd : fds_)
            ::close(fd);
    }
    // Whether every client has sent all its bytes (waiting only against a hang).
    bool allSent()
    {
        for (std::future<bool> &sent : sent_) {
            if (sent.wait_for(kGuard) != std::future_status::ready || !sent.get())
                return false;
        }
        return true;
    }
    const std::vector<int> &fds() const { return fds_; }

private:
    std::vector<int> fds_;
    std::vector<std::future<bool>> sent_;
    std::vector<std::thread> threads_;
};

// A latch the stand-in engine waits on, and a count of the requests it is working on.
class Gate {
public:
    void enter()
    {
        std::unique_lock lock(mutex_);
        ++inside_;
        if (inside_ > mostInside_)
            mostInside_ = inside_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --inside_;
    }
    void open()
    {
        const std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool awaitInside(int count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kGuard, [&] { return inside_ >= count; });
    }
    int mostInside() const
    {
        const std::lock_guard lock(mutex_);
        return mostInside_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
    int inside_ = 0;
    int mostInside_ = 0;
};

TEST(ConnectionLoopTest, CutsOffAClientThatTricklesPastTheTotalReadLimit)
{
    // `text` one byte every `every` seconds, never long enough to stall (a byte past the limit
    // wakes the loop).
    struct Case {
        std::string text;
        double every;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"{\"op\":\"x\"}\n", 0.9, "{\"bytes\":10,\"ok\":true}\n"}, // complete after 9.9 s
        {"{\"op\":", 1.9, "{\"error\":\"the request did not arrive in time\",\"ok\":false}\n"},
        {"{\"op\":\"x\"}", 1.5, "{\"error\":\"the request did not arrive in time\",\"ok\":false}\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.every);
        ServedSocket socket(echo);
        const int fd = SocketClient::connect(socket.path());
        // Connections are accepted in order: once a later one is answered, this one's limit runs.
        ASSERT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), "{\"bytes\":2,\"ok\":true}\n");
        for (const char byte : c.text) {
            socket.clock().advance(c.every);
            if (!SocketClient::sendAll(fd, std::string_view(&byte, 1)))
                break; // the engine gave up on this client and closed
        }
        EXPECT_EQ(SocketClient::readReply(fd, 60), c.reply);
        ::close(fd);
    }
}

TEST(ConnectionLoopTest, ParsesOneLargeRequestAtATimeAndAnswersSmallOnesMeanwhile)
{
    Gate gate;
    ServedSocket socket([&gate](std::string_view request) {
        if (request.size() > (1u << 20))
            gate.enter();
        return echo(request);
    });
    const auto quoted = [](std::size_t bytes) { return "\"" + std::string(bytes - 2, 'a') + "\"\n"; };
    const std::string first = quoted(2u << 20);
    // Just over the large size: once the engine has read 1 MiB of it, the rest fits in the
    // socket's buffer, so its client has sent it all while the engine waits to read on.
    const std::string second = quoted((1u << 20) + (100u << 10));
    std::string replies[2];
    std::thread firstClient([&] { replies[0] = SocketClient::roundTrip(socket.path(), first, 60); });
    ASSERT_TRUE(gate.awaitInside(1));
    std::promise<void> secondSent;
    std::thread secondClient([&] {
        const int fd = SocketClient::connect(socket.path());
        SocketClient::sendAll(fd, second);
        secondSent.set_value();
        replies[1] = SocketClient::readReply(fd, 60);
        ::close(fd);
    });
    ASSERT_EQ(secondSent.get_future().wait_for(kGuard), std::future_status::ready);

    // While the first large request holds its turn, a small one is answered at once, and the
    // second large one is not parsed.
    EXPECT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), "{\"bytes\":2,\"ok\":true}\n");
    EXPECT_EQ(gate.mostInside(), 1);
    gate.open();
    firstClient.join();
    secondClient.join();
    EXPECT_EQ(replies[0], "{\"bytes\":" + std::to_string(first.size() - 1) + ",\"ok\":true}\n");
    EXPECT_EQ(replies[1], "{\"bytes\":" + std::to_string(second.size() - 1) + ",\"ok\":true}\n");
    EXPECT_EQ(gate.mostInside(), 1);
}

TEST(ConnectionLoopTest, ClosesAClientThatDoesNotTakeItsReplyInTime)
{
    // A reply of 4 MiB has 14 s in all; a client that reads nothing for `wait` seconds.
    struct Case {
        double wait;
        bool whole;
    };
    const std::vector<Case> cases = {{13.9, true}, {14.1, false}};
    const std::string big(4u << 20, 'a');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wait);
        ServedSocket socket([&big](std::string_view request) { return request == "big" ? big + "\n" : echo(request); });
        const int fd = SocketClient::connect(socket.path());
        ASSERT_TRUE(SocketClient::sendAll(fd, "big\n"));
        // Its first byte has come, so the reply's limit runs.
        char first = 0;
        ASSERT_EQ(::recv(fd, &first, 1, 0), 1);
        socket.clock().advance(c.wait);
        // Another request wakes the loop, which looks at every limit before it waits again.
        ASSERT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), "{\"bytes\":2,\"ok\":true}\n");
        std::string reply;
        char chunk[65536];
        ssize_t got = 0;
        while ((got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
            reply.append(chunk, static_cast<std::size_t>(got));
        EXPECT_EQ(first + reply == big + "\n", c.whole) << reply.size() << " bytes";
        ::close(fd);
    }
}

TEST(ConnectionLoopTest, ClosesTheConnectionIdleLongestWhenTheCapIsReached)
{
    // `idle` clients connect and send nothing, `sending` ones the start of a request; then a
    // client with a request comes. The application's own connections come through the handover.
    struct Case {
        const char *name;
        std::size_t cap;
        int idle;
        int sending;
        bool ownIdleFirst; // an idle connection of the application's own before the others
        bool ownNewcomer;  // the client with the request is the application's own
        bool answered;
    };
    const std::vector<Case> cases = {
        {"256 idle connections: the oldest makes room", 256, 256, 0, false, false, true},
        {"none idle: the newcomer is closed unanswered", 3, 0, 3, false, false, false},
        {"the application's own idle connection is not counted or closed", 3, 3, 0, true, false, true},
        {"the application's own newcomer is served beyond the cap", 3, 0, 3, false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServedSocket socket(echo, {.maxConnections = c.cap});
        const int own = c.ownIdleFirst ? socket.handOver() : -1;
        std::vector<int> waiting;
        for (int i = 0; i < c.idle; ++i)
            waiting.push_back(SocketClient::connect(socket.path()));
        for (int i = 0; i < c.sending; ++i) {
            waiting.push_back(SocketClient::connect(socket.path()));
            ASSERT_TRUE(SocketClient::sendAll(waiting.back(), "{"));
        }
        const int newcomer = c.ownNewcomer ? socket.handOver() : SocketClient::connect(socket.path());
        ASSERT_TRUE(SocketClient::sendAll(newcomer, "{}\n"));
        EXPECT_EQ(SocketClient::readReply(newcomer, 60), c.answered ? kSmallReply : "");
        ::close(newcomer);

        // Room is made when the newcomer is accepted, before it is read: by now the engine has
        // closed what it was going to close.
        const bool madeRoom = c.answered && !c.ownNewcomer;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(closedByTheEngine(waiting[i]), madeRoom && i == 0);
        }
        if (own >= 0) {
            EXPECT_FALSE(closedByTheEngine(own));
            ASSERT_TRUE(SocketClient::sendAll(own, "{}\n"));
            EXPECT_EQ(SocketClient::readReply(own, 60), kSmallReply);
            ::close(own);
        }
        for (const int fd : waiting)
            ::close(fd);
    }
}

TEST(ConnectionLoopTest, ServesANewcomerOnceASlotFrees)
{
    ServedSocket socket(echo, {.maxConnections = 3});
    std::vector<int> sending;
    for (int i = 0; i < 3; ++i) {
        sending.push_back(SocketClient::connect(socket.path()));
        ASSERT_TRUE(SocketClient::sendAll(sending.back(), "{"));
    }
    EXPECT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), "");
    ::close(sending.back());
    sending.pop_back();
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (reply.empty() && std::chrono::steady_clock::now() < until)
        reply = SocketClient::roundTrip(socket.path(), "{}\n", 60); // until the loop saw the close
    EXPECT_EQ(reply, kSmallReply);
    for (const int fd : sending)
        ::close(fd);
}

TEST(ConnectionLoopTest, CutsOffAClientThatStallsInTheMiddleOfARequest)
{
    // A client sends `start`, then nothing for `silence` seconds, then `rest`.
    struct Case {
        const char *name;
        bool own;
        std::string start;
        double silence;
        std::string rest;
        std::string reply;
    };
    const std::string answered = "{\"bytes\":10,\"ok\":true}\n";
    const std::vector<Case> cases = {
        {"silent for less than the stall limit", false, "{\"op\":", 1.9, "\"x\"}\n", answered},
        {"silent for the stall limit", false, "{\"op\":", 2.0, "\"x\"}\n", kStalledReply},
        {"a large request silent for the stall limit", false, "\"" + std::string(3u << 20, 'a'), 2.0, "\"\n",
         kStalledReply},
        {"silent before its first byte", false, "", 9.9, "{\"op\":\"x\"}\n", answered},
        {"the application's own, silent for longer", true, "{\"op\":", 9.9, "\"x\"}\n", answered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ServedSocket socket(echo);
        const int fd = c.own ? socket.handOver() : SocketClient::connect(socket.path());
        ASSERT_TRUE(SocketClient::sendAll(fd, c.start));
        // Once a later connection is answered, the loop has read what came before it.
        ASSERT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), kSmallReply);
        socket.clock().advance(c.silence);
        // Another request wakes the loop, which looks at every limit before it answers.
        ASSERT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), kSmallReply);
        SocketClient::sendAll(fd, c.rest); // fails once the engine has closed the connection
        const std::string reply = SocketClient::readReply(fd, 60);
        EXPECT_EQ(reply, c.reply) << reply.substr(0, 200);
        ::close(fd);
    }
}

TEST(ConnectionLoopTest, AnswersACompleteLargeRequestWhileEarlierOnesStall)
{
    // Four clients send 2 MiB of a 3 MiB request each and stall; then a fifth sends a request
    // of 2 MiB whole, from the socket or as the application's own.
    const std::string part(2u << 20, 'a');
    const std::string whole = requestOf(2u << 20);
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "the application's own" : "a client of the socket");
        ServedSocket socket(echo);
        std::vector<int> fds;
        for (int i = 0; i < 4; ++i)
            fds.push_back(SocketClient::connect(socket.path()));
        Senders stalling(fds, part);
        ASSERT_TRUE(stalling.allSent()) << "the engine stopped reading the large requests";

        // The clock has not moved: none of the four has been cut off, and the fifth is answered
        // all the same.
        const int fd = own ? socket.handOver() : SocketClient::connect(socket.path());
        ASSERT_TRUE(SocketClient::sendAll(fd, whole));
        EXPECT_EQ(SocketClient::readReply(fd, 60), echo(std::string(whole.size() - 1, 'a')));
        ::close(fd);

        socket.clock().advance(2.0);
        ASSERT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), kSmallReply);
        for (const int stalled : stalling.fds())
            EXPECT_EQ(SocketClient::readReply(stalled, 60), kStalledReply);
    }
}

TEST(ConnectionLoopTest, AnswersEveryLargeRequestWhenTheyHoldMoreThanTheBudget)
{
    // Six clients send a request of 1 MiB each at once; over 64 KiB a request is large.
    struct Case {
        const char *name;
        std::size_t budget;
    };
    const std::vector<Case> cases = {{"a budget smaller than one request", 256u << 10}, {"room for all", 64u << 20}};
    const std::string request = requestOf(1u << 20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> inside = 0;
        std::atomic<int> mostInside = 0;
        ServedSocket socket(
            [&](std::string_view bytes) {
                const int now = ++inside;
                mostInside = std::max(mostInside.load(), now);
                std::string reply = echo(bytes);
                --inside;
                return reply;
            },
            {.largeBytes = 64u << 10, .largeBudgetBytes = c.budget});
        std::vector<int> fds;
        for (int i = 0; i < 6; ++i)
            fds.push_back(SocketClient::connect(socket.path()));
        Senders senders(fds, request);
        ASSERT_TRUE(senders.allSent());
        for (const int fd : senders.fds())
            EXPECT_EQ(SocketClient::readReply(fd, 60), echo(std::string(request.size() - 1, 'a')));
        EXPECT_EQ(mostInside.load(), 1) << "large requests are parsed one at a time";
    }
}

TEST(ConnectionLoopTest, TakesOnlyConnectionsFromTheHandoverAndOutlivesIt)
{
    ServedSocket socket(echo);
    // A socket that is not a stream is closed: its peer sees the end once the engine has
    // looked at it, which it has when a connection handed over after it is answered.
    int datagrams[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, datagrams), 0);
    ASSERT_TRUE(socket.application().handOver(datagrams[1]));
    ::close(datagrams[1]);
    const int own = socket.handOver();
    ASSERT_TRUE(SocketClient::sendAll(own, "{}\n"));
    EXPECT_EQ(SocketClient::readReply(own, 60), kSmallReply);
    ::close(own);
    EXPECT_TRUE(closedByTheEngine(datagrams[0]));
    ::close(datagrams[0]);

    // Once the application has closed its end, the socket is served as before.
    socket.application().closeOwnEnd();
    EXPECT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), kSmallReply);
}

TEST(ConnectionLoopTest, StopsAcceptingAndAnswersTheRequestsUnderWay)
{
    Gate gate;
    ServedSocket socket([&gate](std::string_view request) {
        gate.enter();
        return echo(request);
    });
    std::string reply;
    std::thread underWay([&] { reply = SocketClient::roundTrip(socket.path(), "{\"op\":\"x\"}\n", 60); });
    ASSERT_TRUE(gate.awaitInside(1));
    const int halfSent = SocketClient::connect(socket.path());
    ASSERT_TRUE(SocketClient::sendAll(halfSent, "{\"op\":"));

    std::thread stopping([&] { socket.stop(); });
    // The socket file goes at once; the request under way is still answered, the half-sent
    // one is closed unanswered.
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (std::filesystem::exists(socket.path()) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(std::filesystem::exists(socket.path()));
    EXPECT_EQ(SocketClient::readReply(halfSent, 60), "");
    gate.open();
    stopping.join();
    underWay.join();
    EXPECT_EQ(reply, "{\"bytes\":10,\"ok\":true}\n");
    ::close(halfSent);
}

} // namespace
} // namespace ravlo::helper
