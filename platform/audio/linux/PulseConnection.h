#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pa_context;
struct pa_operation;

namespace ravlo {

class PulseEventLoop;

// A connection to the sound server with an event thread of its own (PulseEventLoop). libpulse
// calls on the context and its streams are made either in callbacks, which run on the event
// thread, or between lock() and unlock() on any other thread.
//
// Every wait is bounded: a server that accepts the socket but never answers costs at most the
// timeout given. The server is $PULSE_SERVER or the user's default one; none is ever spawned.
class PulseConnection {
public:
    PulseConnection();
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    // Starts the event thread and connects. Returns none once the connection is ready, else the
    // reason, e.g. "the sound server does not answer (Connection refused)"; the thread is then
    // already joined. Called without the lock.
    std::optional<QString> open(std::chrono::milliseconds timeout);

    // Disconnects and joins the event thread. Called without the lock, not on the event thread.
    // Does nothing when not open.
    void close();

    void lock();
    void unlock();

    // With the lock held: waits until `done()` holds, the connection fails or `timeout` passes,
    // and returns done(). Callbacks wake the waiter with wake().
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout);

    // From a callback on the event thread: wakes waitFor() to look at its condition again.
    void wake();

    // The number of sources that are input devices (monitors of outputs do not count), or none
    // when the server does not tell within `timeout`. With the lock held.
    std::optional<int> countInputSources(std::chrono::milliseconds timeout);

    pa_context *context() const { return context_; }

    // With the lock held (or in a callback): the connection has failed or was closed by the
    // server; errorText() is then libpulse's reason, e.g. "Connection terminated".
    bool hasFailed() const;
    QString errorText() const;

    // `handler` runs on the event thread, with the lock held, once the ready connection fails
    // (the server went away). Set it before open(); close() clears it.
    void setLostHandler(std::function<void()> handler) { lostHandler_ = std::move(handler); }

    // With the lock held: while on, the event thread reads what the server sends about once per
    // 100 ms instead of as each block arrives (see PulseEventLoop). For a connection that carries
    // a recording and nothing that needs a prompt answer; off when opened.
    void setBatchedReads(bool on);

private:
    static void onContextState(pa_context *context, void *self);
    bool waitForOperation(pa_operation *operation, std::chrono::milliseconds timeout);

    std::unique_ptr<PulseEventLoop> loop_;
    pa_context *context_ = nullptr;
    bool ready_ = false; // the connection has been ready (guarded by the lock)
    std::function<void()> lostHandler_;
};

} // namespace ravlo
