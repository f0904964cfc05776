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

PulseEventLoop::PulseEventLoop(pa_mainloop *mainloop, int interruptFd) : mainloop_(mainloop), interruptFd_(interruptFd)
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
    const auto start = steady_clock::now();
    const auto timerDue =
        timeoutMs >= 0 ? start + std::chrono::milliseconds(timeoutMs) : steady_clock::time_point::max();
    if (batching)
        drainInterrupts(); // interrupts of an earlier round are answered by this round's preparation
    else
        readable_.clear();
    mutex_.unlock();
    const int ready = batching ? pollBatched(fds, count, timerDue) : ::poll(fds, count, timeoutMs);
    mutex_.lock();
    if (ready > 0)
        lastRead_ = steady_clock::now();
    return ready;
}

// Without the lock. When the last round read something less than kBatchInterval ago, sleeps
// until the interval has passed (or the loop's next timer is due), leaving out the descriptors
// that were readable then, and then looks at every descriptor without waiting. Else, or when
// nothing came in a whole interval, polls as usual.
int PulseEventLoop::pollBatched(pollfd *fds, unsigned long count, steady_clock::time_point timerDue)
{
    const auto readDue = lastRead_ + kBatchInterval;
    if (!readable_.empty() && steady_clock::now() < std::min(readDue, timerDue)) {
        const bool woken = sleepWithoutReadable(fds, count, std::min(readDue, timerDue));
        const int ready = ::poll(fds, count, 0);
        if (ready != 0 || woken || timerDue < readDue) {
            noteReadable(fds, count, ready);
            return ready;
        }
        readable_.clear(); // the source went quiet: wait for it as for anything else
    }
    int timeoutMs = -1;
    if (timerDue != steady_clock::time_point::max())
        timeoutMs = static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(timerDue - steady_clock::now()).count()));
    const int ready = ::poll(fds, count, timeoutMs);
    noteReadable(fds, count, ready);
    return ready;
}

// Polls every descriptor but those in readable_, and the interrupt, until `until`. True when
// something woke it before then.
bool PulseEventLoop::sleepWithoutReadable(const pollfd *fds, unsigned long count, steady_clock::time_point until)
{
    held_.assign(fds, fds + count);
    for (pollfd &entry : held_)
        if (std::find(readable_.begin(), readable_.end(), entry.fd) != readable_.end())
            entry.fd = -1; // poll() leaves out negative descriptors
    held_.push_back(pollfd{interruptFd_, POLLIN, 0});
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - steady_clock::now());
        if (left.count() <= 0)
            return false;
        const int woken = ::poll(held_.data(), held_.size(), static_cast<int>(left.count()));
        if (woken > 0)
            return true;
        if (woken < 0 && errno != EINTR)
            return false;
    }
}

// Keeps the descriptors that are readable and nothing else (no hang-up, no error, nothing to
// write): the next sleep may leave them out. Those with other events must end any sleep.
void PulseEventLoop::noteReadable(const pollfd *fds, unsigned long count, int ready)
{
    if (ready <= 0)
        return;
    readable_.clear();
    for (unsigned long i = 0; i < count; ++i)
        if (fds[i].revents == POLLIN)
            readable_.push_back(fds[i].fd);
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
