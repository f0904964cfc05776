#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct pa_mainloop;
struct pa_mainloop_api;
struct pollfd;

namespace ravlo {

// The event thread of a sound server connection: a libpulse main loop run on a thread of our
// own, with the contract of libpulse's threaded main loop. Callbacks run on that thread with
// the lock held; any other thread makes its libpulse calls between lock() and unlock() and
// waits for a callback with waitUntil(), which the callback ends with signal(). The lock is
// recursive; waitUntil() needs it held exactly once.
//
// Batched reads: a source fed by a player with a short latency makes the server send its audio
// in hundreds of small blocks a second, and waking for each costs more than reading them. While
// batched reads are on, a round that read something is followed by a sleep until
// kBatchInterval has passed since, which leaves out the descriptors that were readable in that
// round; then every descriptor is looked at without waiting, and whatever came in the meantime
// is read in one round: one wake-up per interval. The sleep ends early, and the loop goes on at
// once, when another descriptor becomes ready (something to write, an error, a hang-up),
// when the loop's next timer is due, when another thread takes the lock, and on stop(). The
// socket and shared memory hold far more than one interval of audio, so nothing is lost; the
// only cost is that what arrives on the left-out descriptors waits, by at most kBatchInterval.
class PulseEventLoop {
public:
    static constexpr std::chrono::milliseconds kBatchInterval{100};

    // Makes the loop, not yet running; none when libpulse or the system refuses.
    static std::unique_ptr<PulseEventLoop> create();
    ~PulseEventLoop();
    PulseEventLoop(const PulseEventLoop &) = delete;
    PulseEventLoop &operator=(const PulseEventLoop &) = delete;

    // For pa_context_new(). Valid until the loop is destroyed.
    pa_mainloop_api *api() const;

    // Starts the thread; false when it could not be started. Called without the lock.
    bool start();
    // Ends the loop and joins the thread. Called without the lock, not on the event thread.
    // Does nothing when not running.
    void stop();

    void lock();
    void unlock();

    // With the lock held once, not on the event thread: releases it until signal() or
    // `deadline`, and takes it again. False when the deadline passed. May return early; the
    // caller looks at its condition again.
    bool waitUntil(std::chrono::steady_clock::time_point deadline);
    // With the lock held (in a callback): wakes every waitUntil().
    void signal();

    // With the lock held: turns batched reads on or off (off when made).
    void setBatchedReads(bool on) { batchedReads_ = on; }

private:
    PulseEventLoop(pa_mainloop *mainloop, int interruptFd);

    static int onPoll(pollfd *fds, unsigned long count, int timeoutMs, void *self);
    int poll(pollfd *fds, unsigned long count, int timeoutMs);
    int pollBatched(pollfd *fds, unsigned long count, std::chrono::steady_clock::time_point timerDue);
    bool sleepWithoutReadable(const pollfd *fds, unsigned long count, std::chrono::steady_clock::time_point until);
    void noteReadable(const pollfd *fds, unsigned long count, int ready);
    void run();
    void interrupt();
    void drainInterrupts();

    pa_mainloop *mainloop_;
    int interruptFd_; // an eventfd: readable when a batching sleep should end
    std::thread thread_;
    std::recursive_mutex mutex_;
    std::condition_variable_any condition_;
    // Guarded by the lock:
    bool batchedReads_ = false;
    // Of the event thread only:
    std::chrono::steady_clock::time_point lastRead_; // when a poll last found a descriptor ready
    std::vector<int> readable_;                      // the descriptors that were merely readable then
    std::vector<pollfd> held_;                       // scratch: what a batching sleep polls
};

} // namespace ravlo
