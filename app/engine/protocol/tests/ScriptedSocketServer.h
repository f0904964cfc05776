#pragma once

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ravlo::testing {

// What the scripted peer does on one accepted connection: it reads the request (up to its line
// feed, or until the client closes), then writes `chunks`, each with its own send and each
// only once the client has read everything sent before (so that they reach it as separate
// reads), then closes, or first waits for the client to close when `holdOpen` is set.
struct PeerScript {
    std::vector<std::string> chunks;
    bool holdOpen = false;
};

// A Unix-domain stream listener on a thread of the test, standing in for the engine. It is
// listening when the constructor returns, accepts one connection per script, in order, and
// follows each script. finish() stops it and tells what every accepted connection received.
// The path may be 108 bytes long: then sun_path is filled completely, without a NUL.
class ScriptedSocketServer {
public:
    ScriptedSocketServer(std::string path, std::vector<PeerScript> scripts)
        : path_(std::move(path)), scripts_(std::move(scripts))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path_.size() > sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the test listener");
        std::memcpy(address.sun_path, path_.data(), path_.size());
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
        thread_ = std::thread([this] { serve(); });
    }

    ~ScriptedSocketServer() { finish(); }

    ScriptedSocketServer(const ScriptedSocketServer &) = delete;
    ScriptedSocketServer &operator=(const ScriptedSocketServer &) = delete;

    // Stops accepting, lets a connection being served end, closes the listener and removes
    // the socket file. Answers the bytes each accepted connection received, in order.
    std::vector<std::string> finish()
    {
        if (thread_.joinable()) {
            const char stop = 's';
            [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
            thread_.join();
            ::close(listener_);
            ::close(wake_[0]);
            ::close(wake_[1]);
            ::unlink(path_.c_str());
        }
        const std::lock_guard lock(mutex_);
        return received_;
    }

private:
    void serve()
    {
        for (const PeerScript &script : scripts_) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            // A connection already made is served even when the stop has come too.
            if (::poll(watched, 2, -1) <= 0 || !(watched[0].revents & POLLIN))
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // A safety net: a test that goes wrong cannot hang the server for ever.
            const timeval limit{5, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const std::string request = readRequest(connection);
            {
                const std::lock_guard lock(mutex_);
                received_.push_back(request);
            }
            follow(connection, script);
            ::close(connection);
        }
    }

    static std::string readRequest(int connection)
    {
        std::string request;
        char buffer[4096];
        while (request.empty() || request.back() != '\n') {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(count));
        }
        return request;
    }

    static void follow(int connection, const PeerScript &script)
    {
        for (std::size_t i = 0; i < script.chunks.size(); ++i) {
            if (i > 0)
                waitUntilRead(connection);
            const std::string &chunk = script.chunks[i];
            std::size_t sent = 0;
            while (sent < chunk.size()) {
                const ssize_t count = ::send(connection, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
                if (count < 0 && errno == EINTR)
                    continue;
                if (count <= 0)
                    return;
                sent += static_cast<std::size_t>(count);
            }
        }
        if (script.holdOpen) {
            char buffer[256];
            while (::recv(connection, buffer, sizeof buffer, 0) > 0) {
            }
        }
    }

    // Waits until the client has taken every byte sent so far out of the socket (or has gone);
    // gives up after five seconds.
    static void waitUntilRead(int connection)
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int unread = 0;
        while (::ioctl(connection, SIOCOUTQ, &unread) == 0 && unread > 0 && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::yield();
    }

    std::string path_;
    std::vector<PeerScript> scripts_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::string> received_;
};

} // namespace ravlo::testing
