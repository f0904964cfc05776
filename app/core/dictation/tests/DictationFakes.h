#pragma once

// Fakes for the tests of the back half of a dictation (transcription, insertion, corrections
// and the vocabulary): an engine on the state object's socket that answers by operation name,
// a live typer whose record outlives it, correction sessions and telemetry that record their
// calls, and a toast that shows nothing.

#include "access/FocusedField.h"
#include "base/Telemetry.h"
#include "base/tests/RecordingTelemetry.h"
#include "typing/corrections/CorrectionServices.h"
#include "typing/insertion/LiveTyper.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPromise>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace ravlo::testing {

// The engine at the other end of the state object's socket, on a thread of the test. It
// accepts every connection at once (so that requests in flight together are seen together),
// reads its one request line, and answers it with the reply set for its operation, or holds
// it until the test answers it by its number. Operations without a reply are held.
class FakeEngine {
public:
    struct Received {
        QString op;
        QJsonObject params;
        std::string line; // the request as sent, without its line feed
    };

    explicit FakeEngine(std::string path) : path_(std::move(path))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path_.size() >= sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the test engine");
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        ::unlink(path_.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 64) != 0)
            throw std::runtime_error("cannot listen at " + path_ + ": " + std::strerror(errno));
        thread_ = std::thread([this] { serve(); });
    }

    // Stops listening and closes every held request (its client sees the engine go away).
    ~FakeEngine()
    {
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
        thread_.join();
        for (const auto &[index, connection] : held_)
            ::close(connection);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }

    FakeEngine(const FakeEngine &) = delete;
    FakeEngine &operator=(const FakeEngine &) = delete;

    // From now on, requests of `op` are answered at once with `reply` (one JSON object, or
    // its bytes as they are, which may be malformed on purpose).
    void answerAlways(const QString &op, const QJsonObject &reply) { answerAlways(op, compact(reply)); }
    void answerAlways(const QString &op, const QByteArray &reply)
    {
        const std::lock_guard lock(mutex_);
        answers_[op] = reply.toStdString() + "\n";
    }

    // From now on, requests of `op` are held until the test answers them.
    void hold(const QString &op)
    {
        const std::lock_guard lock(mutex_);
        answers_.erase(op);
    }

    // Answers the held request received as number `index` (0 first, counting every request).
    void answer(std::size_t index, const QJsonObject &reply) { answer(index, compact(reply)); }
    void answer(std::size_t index, const QByteArray &reply)
    {
        int connection = -1;
        {
            const std::lock_guard lock(mutex_);
            const auto found = held_.find(index);
            if (found == held_.end())
                throw std::logic_error("no such held request");
            connection = found->second;
            held_.erase(found);
        }
        send(connection, reply.toStdString() + "\n");
        ::close(connection);
    }

    std::vector<Received> received() const
    {
        const std::lock_guard lock(mutex_);
        return received_;
    }

    // The requests of one operation, with their numbers.
    std::vector<std::pair<std::size_t, Received>> received(const QString &op) const
    {
        std::vector<std::pair<std::size_t, Received>> matching;
        const std::vector<Received> all = received();
        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].op == op)
                matching.emplace_back(i, all[i]);
        return matching;
    }

    std::size_t count(const QString &op) const { return received(op).size(); }

private:
    static QByteArray compact(const QJsonObject &reply) { return QJsonDocument(reply).toJson(QJsonDocument::Compact); }

    void serve()
    {
        for (;;) {
            pollfd watched[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) <= 0 || (watched[1].revents & POLLIN))
                return;
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                continue;
            const timeval limit{5, 0}; // a broken test cannot hang the engine for ever
            ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            take(connection, readLine(connection));
        }
    }

    void take(int connection, const std::string &line)
    {
        const QJsonObject envelope = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        Received request{envelope.value("op").toString(), envelope.value("params").toObject(), line};
        std::optional<std::string> reply;
        {
            const std::lock_guard lock(mutex_);
            if (const auto found = answers_.find(request.op); found != answers_.end())
                reply = found->second;
            else
                held_[received_.size()] = connection;
            received_.push_back(std::move(request));
        }
        if (reply) {
            send(connection, *reply);
            ::close(connection);
        }
    }

    static std::string readLine(int connection)
    {
        std::string line;
        char buffer[65536];
        while (line.empty() || line.back() != '\n') {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        return line;
    }

    static void send(int connection, const std::string &bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t count = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                return;
            sent += static_cast<std::size_t>(count);
        }
    }

    std::string path_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<QString, std::string> answers_;
    std::map<std::size_t, int> held_;
    std::vector<Received> received_;
};

// What a FakeLiveTyper was asked, kept by the test: the flow destroys the typer itself.
struct LiveTyperRecord {
    // Scripted.
    QString typed;                     // the text it has typed so far (a show() that succeeds sets it)
    std::optional<QString> stopReason; // why it stopped, none while typing
    qint64 lateAnswers = 0;
    bool finishes = true;    // what finish() answers
    bool shows = true;       // what show() and advance() answer
    bool holdsShows = false; // show() answers only when the test calls answerShows()
    // Recorded.
    QStringList shown;    // every show() text, in order
    QStringList advanced; // every advance() committed text, in order
    QStringList finished; // every finish() text, in order
    int ended = 0;        // end() calls
    bool destroyed = false;

    // Answers the shows held so far with `shows`.
    void answerShows()
    {
        std::vector<std::pair<QString, std::shared_ptr<QPromise<bool>>>> answering;
        answering.swap(heldShows);
        for (const auto &[text, promise] : answering) {
            if (shows)
                typed = text;
            promise->addResult(shows);
            promise->finish();
        }
    }
    std::vector<std::pair<QString, std::shared_ptr<QPromise<bool>>>> heldShows;
};

class FakeLiveTyper final : public LiveTyper {
public:
    explicit FakeLiveTyper(std::shared_ptr<LiveTyperRecord> record) : record_(std::move(record)) {}
    ~FakeLiveTyper() override { record_->destroyed = true; }

    QString typed() const override { return record_->typed; }
    bool stopped() const override { return record_->stopReason.has_value(); }
    std::optional<QString> stopReason() const override { return record_->stopReason; }
    qint64 lateAnswers() const override { return record_->lateAnswers; }
    Route route() const override { return Route::accessibility; }
    QFuture<bool> show(const QString &text) override
    {
        record_->shown.append(text);
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        record_->heldShows.emplace_back(text, promise);
        if (!record_->holdsShows)
            record_->answerShows();
        return promise->future();
    }
    QFuture<bool> advance(const QString &text, const QString &) override
    {
        record_->advanced.append(text);
        return QtFuture::makeReadyFuture(record_->shows);
    }
    QFuture<bool> finish(const QString &text) override
    {
        record_->finished.append(text);
        return QtFuture::makeReadyFuture(record_->finishes);
    }
    void end() override { ++record_->ended; }

private:
    std::shared_ptr<LiveTyperRecord> record_;
};

// A correction session the state asked for.
struct Started {
    QString utteranceID;
    QString inserted;
    std::shared_ptr<const FocusedField> element;
    QString appID;
    friend bool operator==(const Started &, const Started &) = default;
};

// Correction sessions that open nothing and record what they were told; settle() plays a
// session reporting a correction.
class RecordingSessions final : public CorrectionSessions {
public:
    void start(const QString &utteranceID, const QString &inserted, std::shared_ptr<const FocusedField> element,
               const QString &appID) override
    {
        started.push_back({utteranceID, inserted, std::move(element), appID});
    }
    bool hasActive() const override { return false; }
    void keystroke(const UserKeystroke &) override {}
    void click() override {}
    void typing(const QString &text, const std::optional<QString> &into) override { typings.emplace_back(text, into); }
    void finish(const std::optional<QString> &beforeTypingInto) override { finishes.push_back(beforeTypingInto); }

    void settle(const QString &utteranceID, const QString &before, const QString &after)
    {
        emit corrected(utteranceID, CorrectionReport{0, before, after});
    }

    std::vector<Started> started;
    std::vector<std::pair<QString, std::optional<QString>>> typings;
    std::vector<std::optional<QString>> finishes;
};

class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

} // namespace ravlo::testing
