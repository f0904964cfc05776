#pragma once

#include "clock/Clock.h"
#include "tasks/Tasks.h"

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

// The journey's steps as one task on the GUI thread whose pauses let the application run: a
// coroutine that suspends at each pause (a timer of the clock seam) and at each awaited future
// (resumed on the GUI thread through continueOn), so that a journey reads as its steps do:
//
//     journeys::Task<> step(Clock &clock, QObject *context) {
//         co_await journeys::pause(clock, context, 400ms);
//         const Reply reply = co_await journeys::awaited(engine.request(...), context);
//     }
//
// Errors are exceptions (JourneyError for the journey's own): a thrown error ends the task, and
// the awaiting task receives it at its co_await. A task starts when it is awaited, or when
// start() runs it detached. If the context of a pause or an awaited future is destroyed first
// (the application quits mid-journey), the task never resumes and its frame is left to the
// process's end. GUI thread only.
//
// GCC 12 destroys an aggregate temporary made inside a co_await expression twice (as in
// `co_await f(Paths{a, b})`): such an argument is made as a named local first.
namespace ravlo::journeys {

// An error that ends a journey run; what() is the "error" of its "failed" event.
class JourneyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

template <typename T = void> class Task;

namespace detail {

// At its end a task resumes the task that awaited it, if any.
struct FinalAwaiter {
    bool await_ready() noexcept { return false; }
    template <typename P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> done) noexcept
    {
        if (std::coroutine_handle<> next = done.promise().continuation)
            return next;
        return std::noop_coroutine();
    }
    void await_resume() noexcept {}
};

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }
    auto final_suspend() noexcept;
    void unhandled_exception() { error = std::current_exception(); }
};

inline auto PromiseBase::final_suspend() noexcept
{
    return FinalAwaiter{};
}

template <typename T> struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object();
    void return_value(T given) { value = std::move(given); }
};

template <> struct Promise<void> : PromiseBase {
    Task<void> get_return_object();
    void return_void() {}
};

} // namespace detail

template <typename T> class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;
    using Handle = std::coroutine_handle<promise_type>;

    explicit Task(Handle handle) : handle_(handle) {}
    Task(Task &&other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task &operator=(Task &&other) noexcept
    {
        if (this != &other) {
            if (handle_)
                handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;
    ~Task()
    {
        if (handle_)
            handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume()
    {
        promise_type &promise = handle_.promise();
        if (promise.error)
            std::rethrow_exception(promise.error);
        if constexpr (!std::is_void_v<T>)
            return std::move(*promise.value);
    }

private:
    Handle handle_;
};

template <typename T> Task<T> detail::Promise<T>::get_return_object()
{
    return Task<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}

inline Task<void> detail::Promise<void>::get_return_object()
{
    return Task<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

namespace detail {

// The detached coroutine that start() makes: it owns the task it runs and reports its end.
struct Detached {
    struct promise_type {
        Detached get_return_object() { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
};

inline Detached runDetached(Task<void> task, std::function<void(std::exception_ptr)> done)
{
    std::exception_ptr error;
    try {
        co_await task;
    } catch (...) {
        error = std::current_exception();
    }
    if (done)
        done(error);
}

} // namespace detail

// Runs `task` now, up to its first suspension, and calls `done` on the GUI thread when it has
// ended, with the error that ended it (null when none).
inline void start(Task<void> task, std::function<void(std::exception_ptr)> done = {})
{
    detail::runDetached(std::move(task), std::move(done));
}

// A pause of `delay` on `clock` (a timer of the seam: the application runs meanwhile); a zero or
// negative delay does not suspend.
inline auto pause(Clock &clock, QObject *context, Clock::Duration delay)
{
    struct Pause {
        Clock &clock;
        QPointer<QObject> context;
        Clock::Duration delay;
        bool await_ready() const noexcept { return delay <= Clock::Duration::zero(); }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            clock.singleShot(delay, context, [waiting] { waiting.resume(); });
        }
        void await_resume() const noexcept {}
    };
    return Pause{clock, context, delay};
}

// The result of `future`, handed back on the GUI thread while `context` lives. A future that is
// cancelled (or whose context goes away) never resumes the task.
template <typename T> auto awaited(QFuture<T> future, QObject *context)
{
    struct Awaited {
        QFuture<T> future;
        QPointer<QObject> context;
        std::optional<T> result;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting)
        {
            continueOn(future, context, [this, waiting](T value) {
                result = std::move(value);
                waiting.resume();
            });
        }
        T await_resume() { return std::move(*result); }
    };
    return Awaited{std::move(future), context, std::nullopt};
}

namespace detail {

// The awaiters of answered(), at namespace scope so that a caller can name their type (and
// make one outside a co_await expression, where GCC 12 would keep its lambda in the frame).
template <typename T> struct Answered {
    std::function<void(std::function<void(T)>)> work;
    std::optional<T> result;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        work([this, waiting](T value) {
            result = std::move(value);
            waiting.resume();
        });
    }
    T await_resume() { return std::move(*result); }
};

struct AnsweredWithoutValue {
    std::function<void(std::function<void()>)> work;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        work([waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept {}
};

} // namespace detail

// Runs `work` with a callback it must call once with its answer, and awaits that answer: for the
// application's callback-style operations (a status refresh, a dictation's end).
template <typename T> detail::Answered<T> answered(std::function<void(std::function<void(T)>)> work)
{
    return detail::Answered<T>{std::move(work), std::nullopt};
}

// The same for an operation that answers without a value.
inline detail::AnsweredWithoutValue answered(std::function<void(std::function<void()>)> work)
{
    return detail::AnsweredWithoutValue{std::move(work)};
}

} // namespace ravlo::journeys
