#pragma once

#include "Keyring.h"

#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace ravlo {

// The bounded waits of a keyring backend: each call's work runs on a pool of its own with a
// fixed number of threads, and the caller waits for the reply at most its limit. On the limit
// the caller asks the work to stop (`cancel`, from the caller's thread), hears `timedOut`, and
// the work's late reply is dropped; work that had not begun by then is skipped when its turn
// comes. The pool never grows: while its threads are held by calls that hang, later calls
// queue behind them and time out in their turn.
//
// Destroying the object cancels every call still at work and then waits for the pool, so a
// backend whose work may hang must make it end first (the fake releases its stalls). Safe
// from any thread.
class BoundedCalls {
public:
    explicit BoundedCalls(int threads);
    ~BoundedCalls();
    BoundedCalls(const BoundedCalls &) = delete;
    BoundedCalls &operator=(const BoundedCalls &) = delete;

    // Runs `work` on the pool and answers its reply, or a `timedOut` reply after `timeout`.
    // `cancel` is called at most once, on the caller's thread on time-out or in the destructor,
    // possibly while `work` runs; it must not block.
    Keyring::Reply run(std::function<Keyring::Reply()> work, std::function<void()> cancel,
                       std::chrono::milliseconds timeout);

    // The pool's thread limit (fixed), the calls at work now and the most it has run at once
    // (for tests).
    int threadLimit() const;
    int callsAtWork() const;
    int mostThreadsAtOnce() const;

private:
    void enter();
    void leave(std::uint64_t id, bool entered);

    QThreadPool pool_;
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::function<void()>> working_; // cancel of each call not yet ended
    std::uint64_t nextID_ = 0;
    int running_ = 0;
    int mostRunning_ = 0;
};

} // namespace ravlo
