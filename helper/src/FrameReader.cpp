#include "FrameReader.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace ravlo::helper {
namespace {

using Steady = std::chrono::steady_clock;

int millisecondsLeft(Steady::time_point deadline, double idleSeconds)
{
    const double left = std::chrono::duration<double>(deadline - Steady::now()).count();
    const double wait = std::min(left, idleSeconds);
    return wait <= 0 ? 0 : static_cast<int>(wait * 1000.0) + 1;
}

} // namespace

FrameReader::Frame FrameReader::read(int fd, const Limits &limits)
{
    const auto deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                              std::chrono::duration<double>(limits.totalSeconds));
    Frame frame;
    std::vector<char> chunk(65536);
    for (;;) {
        const int wait = millisecondsLeft(deadline, limits.idleSeconds);
        if (wait == 0) {
            frame.outcome = Outcome::TimedOut;
            return frame;
        }
        pollfd readable{fd, POLLIN, 0};
        const int ready = ::poll(&readable, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0) {
            frame.outcome = Outcome::Failed;
            return frame;
        }
        if (ready == 0) {
            frame.outcome = Outcome::TimedOut;
            return frame;
        }
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got < 0) {
            frame.outcome = Outcome::Failed;
            return frame;
        }
        if (got == 0) {
            frame.outcome = frame.bytes.empty() ? Outcome::Empty : Outcome::ClosedEarly;
            return frame;
        }
        const auto end = chunk.begin() + got;
        const auto lineFeed = std::find(chunk.begin(), end, '\n');
        frame.bytes.append(chunk.begin(), lineFeed);
        if (frame.bytes.size() > limits.maxBytes) {
            frame.outcome = Outcome::TooLarge;
            return frame;
        }
        if (lineFeed != end) {
            frame.outcome = Outcome::Complete;
            return frame;
        }
    }
}

} // namespace ravlo::helper
