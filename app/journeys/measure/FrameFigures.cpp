#include "FrameFigures.h"

#include <algorithm>
#include <cstddef>

namespace ravlo::journeys {

namespace {

// Gaps start only at frames that came this soon after the switch, in seconds.
constexpr double kGapWindow = 0.5;
// A gap longer than this many intervals is a late frame.
constexpr double kLateIntervals = 1.5;

} // namespace

FrameFigures FrameFigures::of(const std::vector<double> &arrivals, double switchedAt, double interval)
{
    std::vector<double> frames;
    std::copy_if(arrivals.begin(), arrivals.end(), std::back_inserter(frames),
                 [switchedAt](double at) { return at >= switchedAt; });
    FrameFigures figures;
    figures.frames = int(frames.size());
    if (frames.empty())
        return figures;
    figures.firstFrameMs = (frames.front() - switchedAt) * 1000;
    const double lateMs = kLateIntervals * interval * 1000;
    for (std::size_t i = 0; i + 1 < frames.size() && frames[i] - switchedAt < kGapWindow; ++i) {
        const double gapMs = (frames[i + 1] - frames[i]) * 1000;
        figures.worstFrameMs = std::max(figures.worstFrameMs, gapMs);
        if (gapMs > lateMs)
            ++figures.lateFrames;
    }
    return figures;
}

} // namespace ravlo::journeys
