/*
 * Gathers one request up to its line feed and judges it against the size and time limits. Once the
 * outcome is no longer Reading it stays as it is. Nothing here waits: the caller passes in bytes,
 * asks `check` as time goes by and learns from `secondsLeft` how long it may sleep.
 */
#include "FrameReader.h"

#include <algorithm>

namespace ravlo::helper {

FrameReader::FrameReader(const Clock &clock, Limits limits)
    : clock_(clock), limits_(limits), deadline_(clock.steadySeconds() + limits.totalSeconds),
      lastBytesAt_(clock.steadySeconds())
{}

FrameReader::Outcome FrameReader::append(std::string_view bytes)
{
    if (outcome_ != Outcome::Reading)
        return outcome_;
    const auto lineFeed = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lineFeed);
    // `bytes_` never exceeds the limit, so the subtraction cannot wrap. With a limit of 10 and 8
    // bytes held, 2 more fit and 3 are too large; the line feed is not counted.
    if (part.size() > limits_.maxBytes - bytes_.size()) {
        outcome_ = Outcome::TooLarge;
        return outcome_;
    }
    bytes_.append(part);
    if (!bytes.empty())
        lastBytesAt_ = clock_.steadySeconds();
    // Set before `check`, so a request completed by these bytes is not timed out.
    if (lineFeed != std::string_view::npos)
        outcome_ = Outcome::Complete;
    return check();
}

FrameReader::Outcome FrameReader::endOfStream()
{
    if (outcome_ == Outcome::Reading)
        outcome_ = bytes_.empty() ? Outcome::Empty : Outcome::ClosedEarly;
    return outcome_;
}

FrameReader::Outcome FrameReader::check()
{
    if (outcome_ != Outcome::Reading || pausedAt_ >= 0)
        return outcome_;
    const double now = clock_.steadySeconds();
    if (now >= deadline_)
        outcome_ = Outcome::TimedOut;
    else if (!bytes_.empty() && now >= lastBytesAt_ + limits_.stallSeconds)
        outcome_ = Outcome::Stalled;
    return outcome_;
}

void FrameReader::pause()
{
    if (pausedAt_ < 0)
        pausedAt_ = clock_.steadySeconds();
}

void FrameReader::resume()
{
    if (pausedAt_ < 0)
        return;
    const double paused = clock_.steadySeconds() - pausedAt_;
    // Moves both marks by the pause: a deadline of 30, paused from 10 to 25, becomes 45, leaving
    // 20 seconds as before.
    deadline_ += paused;
    lastBytesAt_ += paused;
    pausedAt_ = -1;
}

double FrameReader::secondsLeft() const
{
    // Zero also stands for paused or finished, so it means "overdue" only while reading.
    if (outcome_ != Outcome::Reading || pausedAt_ >= 0)
        return 0;
    double until = deadline_;
    if (!bytes_.empty())
        until = std::min(until, lastBytesAt_ + limits_.stallSeconds);
    return std::max(0.0, until - clock_.steadySeconds());
}

} // namespace ravlo::helper
