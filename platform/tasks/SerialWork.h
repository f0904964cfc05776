#pragma once

#include "Tasks.h"

#include <QFuture>
#include <QPromise>

#include <memory>
#include <type_traits>
#include <utility>

namespace ravlo {

// Detached work that must happen in order: each piece runs on the pool of its kind once every
// piece queued before it has run and its result has been reported, so that results come back
// (through continueOn) in the order of the calls, however many threads the pool has. Queue
// from one thread (the GUI thread); the work itself must not touch the queue's owner, which
// may be gone by the time it runs (capture what it needs by value or shared pointer).
class SerialWork {
public:
    explicit SerialWork(Pool kind) : kind_(kind) {}

    // Queues `work` and returns the future of its result.
    template <typename Work> auto run(Work work)
    {
        // A future takes one continuation only: the caller's continueOn() goes on the result,
        // and the next piece waits for a future of its own, finished only after the result was
        // reported.
        using Result = std::invoke_result_t<Work &>;
        auto result = std::make_shared<QPromise<Result>>();
        auto done = std::make_shared<QPromise<void>>();
        result->start();
        done->start();
        QFuture<void> previous = std::exchange(last_, done->future());
        previous.then(&pool(kind_), [work = std::move(work), result, done]() mutable {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                result->addResult(work());
            }
            result->finish();
            done->finish();
        });
        return result->future();
    }

private:
    Pool kind_;
    QFuture<void> last_ = QtFuture::makeReadyFuture();
};

} // namespace ravlo
