#include "PulseEventLoop.h"

#include <pulse/mainloop.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace ravlo {

using std::chrono::steady_clock;

std::unique_ptr<PulseEventLoop> PulseEventLoop::create()
{
    const int interruptFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (interruptFd < 0)
        return nullptr;
    pa_mainloop *mainloop = pa_mainloop_new();
    if (!mainloop) {
        ::close(interruptFd);
        return nullptr;
    }
    return std::unique_ptr<PulseEventLoop>(new PulseEventLoop(mainloop, interruptFd));
}

PulseEventLoop::PulseEventLoop(pa_mainloop *mainloop, int interruptFd)
    : mainloop_(mainloop), interruptFd_(interruptFd)
{
    pa_mainloop_set_poll_func(mainloop_, &PulseEventLoop::onPoll, this);
}

PulseEventLoop::~PulseEventLoop()
{
    stop();
    pa_mainloop_free(mainloop_);
    ::close(interruptFd_);
}

pa_mainloop_api *PulseEventLoop::api() const
{
    return pa_mainloop_get_api(mainloop_);
}

bool PulseEventLoop::start()
{
    if (thread_.joinable())
        return true;
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void PulseEventLoop::stop()
{
    if (!thread_.joinable())
        return;
    lock();
    pa_mainloop_quit(mainloop_, 0);
    interrupt();
    unlock();
    thread_.join();
}

void PulseEventLoop::run()
{
    const std::lock_guard guard(mutex_);
    pa_mainloop_run(mainloop_, nullptr);
}

// Another thread that takes the lock is about to make calls the loop must see: it ends a
// batching sleep (which would otherwise keep them waiting), and its unlock() wakes the loop
// from any other poll.
void PulseEventLoop::lock()
{
    mutex_.lock();
    if (batchedReads_ && std::this_thread::get_id() != thread_.get_id())
        interrupt();
}

void PulseEventLoop::unlock()
{
    const bool fromOutside = std::this_thread::get_id() != thread_.get_id();
    mutex_.unlock();
    if (fromOutside)
        pa_mainloop_wakeup(mainloop_);
}

bool PulseEventLoop::waitUntil(steady_clock::time_point deadline)
{
    return condition_.wait_until(mutex_, deadline) == std::cv_status::no_timeout;
}

void PulseEventLoop::signal()
{
    condition_.notify_all();
}

int PulseEventLoop::onPoll(pollfd *fds, unsigned long count, int timeoutMs, void *self)
{
    return static_cast<PulseEventLoop *>(self)->poll(fds, count, timeoutMs);
}

// On the event thread, entered with the lock held once by run(); it is released for the wait.
int PulseEventLoop::poll(pollfd *fds, unsigned long count, int timeoutMs)
{
    const bool batching = batchedReads_;
    steady_clock::time_point holdUntil = lastRound_ + kBatchInterval;
    if (batching) {
        // Interrupts of an earlier round are answered by this round's preparation already.
        drainInterrupts();
        if (timeoutMs >= 0)
            holdUntil = std::min(holdUntil, steady_clock::now() + std::chrono::milliseconds(timeoutMs));
    }
    mutex_.unlock();
    int ready = ::poll(fds, count, timeoutMs);
    if (batching && ready > 0)
        ready = holdReads(fds, count, ready, holdUntil);
    mutex_.lock();
    lastRound_ = steady_clock::now();
    return ready;
}

// Without the lock: when the descriptors that `poll` found ready are only readable, sleeps
// until `until` while polling the others and the interrupt. Returns the number of ready
// descriptors in `fds`, with their events.
int PulseEventLoop::holdReads(pollfd *fds, unsigned long count, int ready, steady_clock::time_point until)
{
    held_.assign(fds, fds + count);
    for (pollfd &entry : held_) {
        if (entry.revents & ~POLLIN)
            return ready; // something to write, an error or a hang-up: no sleep
        if (entry.revents)
            entry.fd = -1; // readable already: read when the sleep ends
    }
    held_.push_back(pollfd{interruptFd_, POLLIN, 0});
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now());
        if (left.count() <= 0)
            return ready;
        const int woken = ::poll(held_.data(), held_.size(), static_cast<int>(left.count()));
        if (woken == 0 || (woken < 0 && errno == EINTR))
            continue;
        if (woken < 0)
            return ready;
        // Something else needs the loop: end the sleep, with what both polls saw.
        int total = 0;
        for (unsigned long i = 0; i < count; ++i) {
            if (held_[i].fd >= 0)
                fds[i].revents = held_[i].revents;
            if (fds[i].revents)
                ++total;
        }
        return total;
    }
}

void PulseEventLoop::interrupt()
{
    const std::uint64_t one = 1;
    // Fails only when the counter is full, which leaves it readable: the sleep ends all the same.
    [[maybe_unused]] const ssize_t written = ::write(interruptFd_, &one, sizeof one);
}

void PulseEventLoop::drainInterrupts()
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t read = ::read(interruptFd_, &count, sizeof count);
}

} // namespace ravlo
