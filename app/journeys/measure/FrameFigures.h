#pragma once

#include <vector>

namespace ravlo::journeys {

// How the frames ran after a pane switch at `switchedAt`, from the arrival times of the
// window's frames (seconds on the monotonic clock, in order) and the display's frame interval
// (seconds):
// - frames: the arrivals at or after the switch;
// - firstFrameMs: from the switch to the first of them, -1 without any;
// - worstFrameMs: the longest gap between two consecutive frames of them whose first came less
//   than 0.5 s after the switch (later frames count, but start no gap), -1 without any gap;
// - lateFrames: the gaps longer than 1.5 intervals.
struct FrameFigures {
    int frames = 0;
    double firstFrameMs = -1;
    double worstFrameMs = -1;
    int lateFrames = 0;

    static FrameFigures of(const std::vector<double> &arrivals, double switchedAt, double interval);

    friend bool operator==(const FrameFigures &, const FrameFigures &) = default;
};

} // namespace ravlo::journeys
