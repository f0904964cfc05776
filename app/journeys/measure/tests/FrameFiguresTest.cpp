/*
 * Checks the frame figures on hand-written arrival times and the pane lookup on a list of names.
 * Both are pure functions, so the tables need no window, clock or display, and each row states its
 * whole expected result.
 */
#include "journeys/measure/FrameFigures.h"
#include "journeys/measure/JourneyPanes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ravlo::journeys {
namespace {

// Puts the late limit at 1.5 × 16.67 = 25 ms, between the 24 ms and 30 ms rows below.
constexpr double k60Hz = 1.0 / 60;

TEST(FrameFiguresTest, FramesAndGapsAfterASwitch)
{
    // Arrivals in seconds; the switch at 10 s.
    struct Case {
        const char *name;
        std::vector<double> arrivals;
        FrameFigures figures;
    };
    // The expected figures read frames, first frame, worst gap, late gaps. In the row with 10.1,
    // 10.116, 10.6 and 10.9 the gaps are 16, 484 and 300 ms. The last one starts 600 ms after the
    // switch and is dropped, which leaves 484 as the worst and one late gap.
    const std::vector<Case> cases = {
        {"no frame at all", {}, {0, -1, -1, 0}},
        {"only frames before the switch", {9.9, 9.95}, {0, -1, -1, 0}},
        {"one frame: no gap", {10.004}, {1, 4, -1, 0}},
        {"a 30 ms gap is late at 60 Hz", {10.0, 10.030}, {2, 0, 30, 1}},
        {"a 24 ms gap is not", {10.0, 10.024}, {2, 0, 24, 0}},
        {"frames before the switch are not counted", {9.99, 10.010, 10.026, 10.042}, {3, 10, 16, 0}},
        {"the worst gap and every late one", {10.016, 10.032, 10.072, 10.088, 10.128}, {5, 16, 40, 2}},
        {"frames later than 0.5 s count but start no gap", {10.1, 10.116, 10.6, 10.9}, {4, 100, 484, 1}},
        {"a frame just before 0.5 s still starts one", {10.49, 10.9}, {2, 490, 410, 1}},
        {"a frame at 0.5 s starts none", {10.5, 10.9}, {2, 500, -1, 0}},
    };
    for (const Case &c : cases) {
        // All rows share the same checks, so the row's name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        const FrameFigures figures = FrameFigures::of(c.arrivals, 10.0, k60Hz);
        EXPECT_EQ(figures.frames, c.figures.frames);
        // Differences such as 10.004 - 10.0 are not exact in binary, hence the tolerance.
        EXPECT_NEAR(figures.firstFrameMs, c.figures.firstFrameMs, 1e-6);
        EXPECT_NEAR(figures.worstFrameMs, c.figures.worstFrameMs, 1e-6);
        EXPECT_EQ(figures.lateFrames, c.figures.lateFrames);
    }
}

TEST(FrameFiguresTest, TheLateThresholdFollowsTheDisplay)
{
    // At 120 Hz 1.5 intervals are 12.5 ms.
    EXPECT_EQ(FrameFigures::of({1.0, 1.013}, 1.0, 1.0 / 120).lateFrames, 1);
    EXPECT_EQ(FrameFigures::of({1.0, 1.012}, 1.0, 1.0 / 120).lateFrames, 0);
}

TEST(JourneyPanesTest, PanesAreNamedByTheirSidebarTitlesInLowerCase)
{
    struct Case {
        const char *name;
        std::optional<Pane> pane;
    };
    // The names from "History" on differ from a valid one by a capital or a space, or are no title
    // at all, and must find nothing: the lookup neither trims nor folds case.
    const std::vector<Case> cases = {
        {"home", Pane::home},           {"history", Pane::history},   {"your words", Pane::words},
        {"words", Pane::words},         {"commands", Pane::commands}, {"general", Pane::general},
        {"dictation", Pane::dictation}, {"model", Pane::model},       {"privacy", Pane::privacy},
        {"account", Pane::account},     {"History", std::nullopt},    {"Words", std::nullopt},
        {" home", std::nullopt},        {"", std::nullopt},           {"settings", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(journeyPaneNamed(QString::fromUtf8(c.name)), c.pane) << '"' << c.name << '"';
}

} // namespace
} // namespace ravlo::journeys
