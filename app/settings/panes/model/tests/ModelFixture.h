#pragma once

// A state object on fakes with an engine stand-in on its socket, for the Model page's tests.

#include "core/state/tests/EngineStandIn.h"
#include "core/state/tests/FakeComponents.h"

#include <core/base/Preferences.h>
#include <core/state/AppState.h>
#include <engine/supervisor/EngineIdentity.h>
#include <ui/testing/UiTest.h>

#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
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

namespace ravlo::settings::testing {

// An engine that holds back its answer to the first request of one operation until the test
// releases it, and answers every other request at once (with the reply set for its operation,
// {"ok":true} for the others), keeping the operations in the order received. Held requests that
// are never released fail when it goes.
class HoldingEngine {
public:
    HoldingEngine(const std::string &path, QString held) : path_(path), heldOp_(std::move(held))
    {
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (listener_ < 0 || path.size() >= sizeof address.sun_path || ::pipe2(wake_, O_CLOEXEC) != 0)
            throw std::runtime_error("cannot make the holding engine");
        std::memcpy(address.sun_path, path.data(), path.size());
        ::unlink(path.c_str());
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0)
            throw std::runtime_error("cannot listen at " + path);
        thread_ = std::thread([this] { serve(); });
    }
    ~HoldingEngine()
    {
        const char stop = 's';
        [[maybe_unused]] const auto written = ::write(wake_[1], &stop, 1);
        thread_.join();
        if (held_ >= 0)
            ::close(held_);
        ::close(listener_);
        ::close(wake_[0]);
        ::close(wake_[1]);
        ::unlink(path_.c_str());
    }
    HoldingEngine(const HoldingEngine &) = delete;
    HoldingEngine &operator=(const HoldingEngine &) = delete;

    void reply(const QString &op, const std::string &json)
    {
        const std::lock_guard lock(mutex_);
        replies_[op] = json;
    }
    bool holding() const
    {
        const std::lock_guard lock(mutex_);
        return held_ >= 0;
    }
    // Answers the held request with the reply set for its operation now.
    void release()
    {
        const std::lock_guard lock(mutex_);
        if (held_ >= 0)
            answer(held_, heldOp_);
        held_ = -1;
    }
    std::vector<QString> ops() const
    {
        const std::lock_guard lock(mutex_);
        return ops_;
    }

private:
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
            const QString op = QJsonDocument::fromJson(readLine(connection)).object().value("op").toString();
            const std::lock_guard lock(mutex_);
            ops_.push_back(op);
            if (op == heldOp_ && !heldOnce_) {
                heldOnce_ = true;
                held_ = connection;
            } else {
                answer(connection, op);
            }
        }
    }

    // With the lock held.
    void answer(int connection, const QString &op)
    {
        const auto found = replies_.find(op);
        const std::string reply = (found == replies_.end() ? std::string("{\"ok\":true}") : found->second) + "\n";
        [[maybe_unused]] const auto sent = ::send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(connection);
    }

    static QByteArray readLine(int connection)
    {
        const timeval limit{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        QByteArray line;
        char buffer[4096];
        while (!line.endsWith('\n')) {
            const ssize_t count = ::recv(connection, buffer, sizeof buffer, 0);
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0)
                break;
            line.append(buffer, count);
        }
        return line;
    }

    std::string path_;
    QString heldOp_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    mutable std::mutex mutex_;
    std::map<QString, std::string> replies_;
    std::vector<QString> ops_;
    bool heldOnce_ = false;
    int held_ = -1;
};

// Waits for what a test has set going; long enough for a machine with every core busy.
inline bool waitFor(const std::function<bool()> &done)
{
    return waitUntil(done, std::chrono::seconds(60));
}

class ModelFixture : public ui::testing::UiTest {
protected:
    // `inApp`: the state transcribes in the application (a recognizer folder is given).
    void makeState(bool inApp)
    {
        preferences = std::make_unique<Preferences>(folder.filePath("config/preferences.json"));
        ravlo::testing::FakeComponents fakes(folder, preferences.get());
        if (inApp)
            fakes.components.recognizerModel = folder.filePath("granite");
        state = std::make_unique<AppState>(clock, Telemetry::logOnly(), std::move(fakes.components));
        EngineIdentity::shared().setPid(::getpid());
    }

    void SetUp() override
    {
        UiTest::SetUp();
        makeState(false);
        engine = std::make_unique<ravlo::testing::EngineStandIn>(state->supervisor().socketPath().toStdString());
    }

    // The views go before the state and the engine their requests went to.
    void TearDown() override
    {
        dropViews();
        holding.reset();
        waitForPools();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    virtual void dropViews() {}

    // From now on a holding engine answers in place of the stand-in.
    HoldingEngine &holdFirst(const QString &op)
    {
        const std::string path = state->supervisor().socketPath().toStdString();
        engine.reset();
        holding = std::make_unique<HoldingEngine>(path, op);
        return *holding;
    }

    // A new state (and engine) that transcribes in the application or not.
    void remake(bool inApp)
    {
        dropViews();
        waitForPools();
        engine.reset();
        state.reset();
        makeState(inApp);
        engine = std::make_unique<ravlo::testing::EngineStandIn>(state->supervisor().socketPath().toStdString());
    }

    // Lets every request sent so far come back and its answer be handled.
    static void drain()
    {
        waitForPools();
        settle();
    }

    // The parameters of the requests of `op`, in the order received.
    std::vector<QJsonObject> paramsOf(const QString &op) const
    {
        std::vector<QJsonObject> found;
        for (const QJsonObject &request : engine->requests())
            if (request.value(QStringLiteral("op")).toString() == op)
                found.push_back(request.value(QStringLiteral("params")).toObject());
        return found;
    }

    std::vector<QString> ops() const { return engine->ops(); }

    QTemporaryDir folder;
    std::unique_ptr<Preferences> preferences;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ravlo::testing::EngineStandIn> engine;
    std::unique_ptr<HoldingEngine> holding;
};

} // namespace ravlo::settings::testing
