#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ravlo::testing {

// An engine for the state object's requests, on a thread of the test: it listens on `path`
// when the constructor returns, takes one request per connection (as the client sends them),
// answers it by its "op" with the reply the test set for that op ({"ok":true} for the others)
// and keeps every request, in the order received, until it is destroyed.
//
// It can hold answers back, for a test that looks at what waits for one: holdAll() holds every
// later request, holdFirst(op) the next one of `op`; a held request's connection stays open,
// unanswered, while the stand-in goes on serving the others, until release() answers it (with
// the reply set by then). Requests still held when it goes are closed unanswered.
class EngineStandIn {
public:
    explicit EngineStandIn(std::string path) : path_(std::move(path))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path_.size() >= sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the engine's stand-in");
        std::memcpy(address.sun_path, path_.data(), path_.size());
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
        thread_ = std::thread([this] { serve(); });
    }

    ~EngineStandIn()
    {
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
        thread_.join();
        for (const Held &held : held_)
            ::close(held.connection);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }

    EngineStandIn(const EngineStandIn &) = delete;
    EngineStandIn &operator=(const EngineStandIn &) = delete;

    // The reply to every later request of `op`: one JSON object (the line feed is added).
    void reply(const QString &op, const std::string &json)
    {
        const std::lock_guard lock(mutex_);
        replies_[op] = json;
    }

    // The requests received so far, in order.
    std::vector<QJsonObject> requests() const
    {
        const std::lock_guard lock(mutex_);
        return requests_;
    }

    // Their operations, in order.
    std::vector<QString> ops() const
    {
        std::vector<QString> names;
        for (const QJsonObject &request : requests())
            names.push_back(request.value("op").toString());
        return names;
    }

    // How many requests of `op` came.
    int count(const QString &op) const
    {
        int n = 0;
        for (const QString &name : ops())
            n += name == op;
        return n;
    }

    // Holds every later request until release().
    void holdAll()
    {
        const std::lock_guard lock(mutex_);
        holdAll_ = true;
    }
    // Holds the next request of `op` until release().
    void holdFirst(const QString &op)
    {
        const std::lock_guard lock(mutex_);
        holdOp_ = op;
    }
    // Whether a request is held now.
    bool holding() const
    {
        const std::lock_guard lock(mutex_);
        return !held_.empty();
    }
    // Answers the held requests, and from now on every request at once.
    void release()
    {
        const std::lock_guard lock(mutex_);
        holdAll_ = false;
        holdOp_.reset();
        for (const Held &held : held_) {
            send(held.connection, replyTo(held.op));
            ::close(held.connection);
            answered_.push_back(held.op);
        }
        held_.clear();
    }

    // How many requests of `op` were answered.
    int answered(const QString &op) const
    {
        const std::lock_guard lock(mutex_);
        int n = 0;
        for (const QString &name : answered_)
            n += name == op;
        return n;
    }

private:
    struct Held {
        int connection;
        QString op;
    };

    void serve()
    {
        for (;;) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0 && errno == EINTR)
                continue;
            if (watched[1].revents || !(watched[0].revents & POLLIN))
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            // A safety net: a test that goes wrong cannot hang the stand-in for ever.
            const timeval limit{5, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            if (answer(connection, readRequest(connection)))
                ::close(connection);
        }
    }

    // Answers the request on `connection`, or holds it (false: the connection stays open).
    bool answer(int connection, const QByteArray &line)
    {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        const QString op = request.value("op").toString();
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
        if (holdAll_ || holdOp_ == op) {
            holdOp_.reset();
            held_.push_back({connection, op});
            return false;
        }
        send(connection, replyTo(op));
        answered_.push_back(op);
        return true;
    }

    // With the lock held: the reply set for `op`, with its line feed.
    std::string replyTo(const QString &op) const
    {
        const auto it = replies_.find(op);
        return (it != replies_.end() ? it->second : std::string("{\"ok\":true}")) + '\n';
    }

    static void send(int connection, const std::string &reply)
    {
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const ssize_t count = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            sent += std::size_t(count);
        }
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
    mutable std::mutex mutex_;
    std::map<QString, std::string> replies_;
    std::vector<QJsonObject> requests_;
    std::vector<QString> answered_;
    std::vector<Held> held_;
    bool holdAll_ = false;
    std::optional<QString> holdOp_;
};

} // namespace ravlo::testing
