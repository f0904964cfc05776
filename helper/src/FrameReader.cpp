#include "FrameReader.h"

#include <algorithm>

namespace ravlo::helper {

FrameReader::FrameReader(const Clock &clock, Limits limits)
    : clock_(clock), limits_(limits), deadline_(clock.steadySeconds() + limits.totalSeconds)
{}

FrameReader::Outcome FrameReader::append(std::string_view bytes)
{
    if (outcome_ != Outcome::Reading)
        return outcome_;
    const auto lineFeed = bytes.find('\n');
    const std::string_view part = bytes.substr(0, lineFeed);
    if (part.size() > limits_.maxBytes - bytes_.size()) {
        outcome_ = Outcome::TooLarge;
        return outcome_;
    }
    bytes_.append(part);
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
    if (outcome_ == Outcome::Reading && pausedAt_ < 0 && clock_.steadySeconds() >= deadline_)
        outcome_ = Outcome::TimedOut;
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
    deadline_ += clock_.steadySeconds() - pausedAt_;
    pausedAt_ = -1;
}

double FrameReader::secondsLeft() const
{
    if (outcome_ != Outcome::Reading || pausedAt_ >= 0)
        return 0;
    return std::max(0.0, deadline_ - clock_.steadySeconds());
}

} // namespace ravlo::helper
