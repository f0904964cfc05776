// The engine's socket in process, with a stand-in for the engine's reply and, where time
// matters, a manual clock: the total read limit, one large request at a time, the cap on
// connections and the stop that answers the requests under way.

#include "ManualClock.h"
#include "SocketClient.h"
#include "SocketServer.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>

namespace ravlo::helper {
namespace {

using testing::ManualClock;
using testing::SocketClient;
using testing::TempFolder;

constexpr auto kGuard = std::chrono::seconds(60); // only against a hang

// The socket served on a thread of its own until the object goes.
class ServedSocket {
public:
    ServedSocket(SocketServer::Respond respond, ConnectionLoop::Settings settings = {})
        : path_((folder_.path() / "engine.sock").string()),
          server_(path_, std::move(respond), {.connections = settings, .clock = &clock_})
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

private:
    TempFolder folder_;
    ManualClock clock_;
    std::string path_;
    SocketServer server_;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

std::string echo(std::string_view request)
{
    return "{\"bytes\":" + std::to_string(request.size()) + ",\"ok\":true}\n";
}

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
    // `text` one byte every `every` seconds (a byte past the limit wakes the loop).
    struct Case {
        std::string text;
        double every;
        std::string reply;
    };
    const std::vector<Case> cases = {
        {"{\"op\":\"x\"}\n", 0.9, "{\"bytes\":10,\"ok\":true}\n"}, // complete after 9.9 s
        {"{\"op\"", 3.0, "{\"error\":\"the request did not arrive in time\",\"ok\":false}\n"},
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

TEST(ConnectionLoopTest, ClosesConnectionsBeyondTheCapUnanswered)
{
    ServedSocket socket(echo, {.maxConnections = 3});
    std::vector<int> idle;
    for (int i = 0; i < 3; ++i)
        idle.push_back(SocketClient::connect(socket.path()));
    // The fourth is accepted and closed: its client reads the end of the connection.
    EXPECT_EQ(SocketClient::roundTrip(socket.path(), "{}\n", 60), "");
    // A slot that frees is served again.
    ::close(idle.back());
    idle.pop_back();
    std::string reply;
    const auto until = std::chrono::steady_clock::now() + kGuard;
    while (reply.empty() && std::chrono::steady_clock::now() < until)
        reply = SocketClient::roundTrip(socket.path(), "{}\n", 60); // until the loop saw the close
    EXPECT_EQ(reply, "{\"bytes\":2,\"ok\":true}\n");
    for (const int fd : idle)
        ::close(fd);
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
