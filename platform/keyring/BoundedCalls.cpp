#include "BoundedCalls.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>

namespace ravlo {

namespace {

// What one call's work and its caller share: the reply, once there is one, and whether the
// caller has stopped waiting (then the reply is dropped, or the work skipped).
struct CallState {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<Keyring::Reply> reply;
    bool abandoned = false;
};

} // namespace

BoundedCalls::BoundedCalls(int threads)
{
    pool_.setMaxThreadCount(threads);
}

BoundedCalls::~BoundedCalls()
{
    std::map<std::uint64_t, std::function<void()>> working;
    {
        const std::lock_guard lock(mutex_);
        working = working_;
    }
    for (auto &[id, cancel] : working)
        cancel();
    pool_.waitForDone();
}

Keyring::Reply BoundedCalls::run(std::function<Keyring::Reply()> work, std::function<void()> cancel,
                                 std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto state = std::make_shared<CallState>();
    // The caller's time-out and the destructor may both ask to cancel: the work hears it once.
    cancel = [cancel = std::move(cancel), fired = std::make_shared<std::atomic_bool>(false)] {
        if (!fired->exchange(true))
            cancel();
    };
    std::uint64_t id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = nextID_++;
        working_.emplace(id, cancel);
    }
    pool_.start([this, id, state, work = std::move(work)] {
        bool skip = false;
        {
            // Entered under the call's lock: once the caller has given up, no work begins.
            const std::lock_guard lock(state->mutex);
            skip = state->abandoned;
            if (!skip)
                enter();
        }
        if (!skip) {
            Keyring::Reply reply = work();
            {
                const std::lock_guard lock(state->mutex);
                if (!state->abandoned)
                    state->reply = std::move(reply);
            }
            state->answered.notify_all();
        }
        leave(id, !skip);
    });

    std::unique_lock lock(state->mutex);
    if (state->answered.wait_until(lock, deadline, [&] { return state->reply.has_value(); }))
        return std::move(*state->reply);
    state->abandoned = true;
    lock.unlock();
    cancel();
    return {Keyring::Status::timedOut, {}, QStringLiteral("the keyring did not answer in time")};
}

int BoundedCalls::threadLimit() const
{
    return pool_.maxThreadCount();
}

int BoundedCalls::callsAtWork() const
{
    const std::lock_guard lock(mutex_);
    return running_;
}

int BoundedCalls::mostThreadsAtOnce() const
{
    const std::lock_guard lock(mutex_);
    return mostRunning_;
}

void BoundedCalls::enter()
{
    const std::lock_guard lock(mutex_);
    ++running_;
    mostRunning_ = std::max(mostRunning_, running_);
}

void BoundedCalls::leave(std::uint64_t id, bool entered)
{
    const std::lock_guard lock(mutex_);
    working_.erase(id);
    if (entered)
        --running_;
}

} // namespace ravlo
