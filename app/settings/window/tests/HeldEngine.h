/*
 * Runs a small Unix socket server on a thread of its own, which can leave its clients waiting
 * until the test lets the answers go. The test thread steers it through a pipe, one byte per
 * command, 'r' to answer and 's' to stop, and shares the reply table and the two request logs with
 * it under one mutex. The serving thread accepts, reads and answers one connection at a time. A
 * reply is looked up when it is sent, so a test may still set it while the request is held. The
 * destructor stops the thread before it closes what the thread uses.
 */
#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ravlo::settings::testing {

// An engine stand-in that holds its answers: it listens on `path` when the constructor returns,
// reads one request per connection and keeps the connection open, unanswered, until release();
// then it answers every held request and, from then on, each new one at once. The answer to an
// op is the reply the test set for it ({"ok":true} for the others).
class HeldEngine {
public:
    explicit HeldEngine(std::string path) : path_(std::move(path))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path must leave room for the closing zero: where sun_path has 108 bytes, as on
        // Linux, 107 characters fit and 108 are refused.
        if (listener_ < 0 || path_.size() >= sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the held engine");
        // The address was zeroed above, so the copied path is already terminated. A socket file
        // left at the path would make bind() fail, hence the unlink() first.
        std::memcpy(address.sun_path, path_.data(), path_.size());
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
        thread_ = std::thread([this] { serve(); });
    }

    ~HeldEngine()
    {
        // The thread waits in poll() without a time limit, so it must be told to stop before the
        // join. After the join this thread may touch held_.
        signal('s');
        thread_.join();
        for (const Held &held : held_)
            ::close(held.connection);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }

    HeldEngine(const HeldEngine &) = delete;
    HeldEngine &operator=(const HeldEngine &) = delete;

    void reply(const QString &op, const std::string &json)
    {
        const std::lock_guard lock(mutex_);
        replies_[op] = json;
    }

    // Answers the held requests, and every later one at once.
    void release() { signal('r'); }

    // How many requests of `op` came, and how many of them were answered.
    int received(const QString &op) const { return count(op, false); }
    int answered(const QString &op) const { return count(op, true); }

private:
    struct Held {
        int connection;
        QString op;
    };

    // The pipe keeps the order of the bytes: an 's' written after an 'r' stops the thread only
    // once the held requests are answered.
    void signal(char what) { [[maybe_unused]] const auto written = ::write(wake_[1], &what, 1); }

    int count(const QString &op, bool answeredOnly) const
    {
        const std::lock_guard lock(mutex_);
        const auto &list = answeredOnly ? answered_ : received_;
        int n = 0;
        for (const QString &name : list)
            n += name == op;
        return n;
    }

    void serve()
    {
        bool holding = true;
        for (;;) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno == EINTR)
                continue;
            // The pipe is looked at before the listener. A connection that waits at the same time
            // is reported again by the next poll() and then finds holding already false.
            if (watched[1].revents & POLLIN) {
                char what = 0;
                if (::read(wake_[0], &what, 1) != 1 || what == 's')
                    return;
                holding = false;
                for (const Held &held : held_)
                    answer(held);
                held_.clear();
                continue;
            }
            if (!(watched[0].revents & POLLIN))
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // A client that connects and sends nothing would block the only serving thread, and
            // with it the destructor's join. After five seconds recv() fails and the request is
            // taken as it stands.
            const timeval limit{5, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            const QString op = QJsonDocument::fromJson(readRequest(connection)).object().value("op").toString();
            {
                const std::lock_guard lock(mutex_);
                // Logged before the answer is held or sent, so a test can wait for received()
                // while the client is still waiting.
                received_.push_back(op);
            }
            if (holding)
                held_.push_back({connection, op});
            else
                answer({connection, op});
        }
    }

    void answer(const Held &held)
    {
        std::string reply = "{\"ok\":true}";
        {
            const std::lock_guard lock(mutex_);
            if (const auto it = replies_.find(held.op); it != replies_.end())
                reply = it->second;
        }
        reply += '\n';
        std::size_t sent = 0;
        while (sent < reply.size()) {
            // Without MSG_NOSIGNAL a client that has hung up would end the whole test process by
            // SIGPIPE.
            const ssize_t count = ::send(held.connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            sent += std::size_t(count);
        }
        ::close(held.connection);
        const std::lock_guard lock(mutex_);
        answered_.push_back(held.op);
    }

    static QByteArray readRequest(int connection)
    {
        QByteArray request;
        char buffer[4096];
        while (request.isEmpty() || !request.endsWith('\n')) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            request.append(buffer, count);
        }
        return request;
    }

    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::vector<Held> held_; // the serving thread's alone
    mutable std::mutex mutex_;
    std::map<QString, std::string> replies_;
    std::vector<QString> received_;
    std::vector<QString> answered_;
};

} // namespace ravlo::settings::testing
