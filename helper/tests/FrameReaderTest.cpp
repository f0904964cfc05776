// Assembling one request frame from what a connection receives: line feeds, chunks, early
// closes, the size limit and the time limits (on a manual clock).

#include "FrameReader.h"
#include "ManualClock.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ravlo::helper {
namespace {

using Outcome = FrameReader::Outcome;
using testing::ManualClock;

// The limits with the total limit alone, as the application's own connections have them.
constexpr FrameReader::Limits kTotalOnly{.stallSeconds = std::numeric_limits<double>::infinity()};

TEST(FrameReaderTest, AssemblesTheBytesUpToTheFirstLineFeed)
{
    struct Case {
        std::vector<std::string> chunks;
        bool endOfStream;
        Outcome outcome;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {{"{\"op\":\"status\"}\n{\"op\":\"other\"}\n"}, false, Outcome::Complete, "{\"op\":\"status\"}"},
        {{"{\"op\"", ":1}", "\nleft over"}, false, Outcome::Complete, "{\"op\":1}"},
        {{"a\n", "ignored"}, true, Outcome::Complete, "a"},
        {{"{\"op\":"}, false, Outcome::Reading, "{\"op\":"},
        {{"{\"op\":"}, true, Outcome::ClosedEarly, "{\"op\":"},
        {{}, true, Outcome::Empty, ""},
        {{"\n"}, false, Outcome::Complete, ""},
        {{"0123456789abcdef\n"}, false, Outcome::Complete, "0123456789abcdef"},
        {{"01234567", "89abcdef", "\n"}, false, Outcome::Complete, "0123456789abcdef"},
        {{"0123456789abcdefg"}, false, Outcome::TooLarge, ""},
        {{"01234567", "89abcdefg\n"}, false, Outcome::TooLarge, ""},
        {{"0123456789abcdef", "x"}, true, Outcome::TooLarge, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.chunks));
        ManualClock clock;
        FrameReader reader(clock, {.maxBytes = 16, .totalSeconds = 10});
        for (const std::string &chunk : c.chunks)
            reader.append(chunk);
        if (c.endOfStream)
            reader.endOfStream();
        EXPECT_EQ(reader.outcome(), c.outcome);
        if (c.outcome != Outcome::TooLarge) {
            EXPECT_EQ(reader.take(), c.bytes);
        }
    }
}

TEST(FrameReaderTest, CutsOffAClientThatTricklesPastTheTotalLimit)
{
    // One byte every `every` seconds; the request is complete after `bytes` of them.
    struct Case {
        double every;
        int bytes;
        Outcome outcome;
        double leftAfterFirst;
    };
    const std::vector<Case> cases = {
        {0.9, 11, Outcome::Complete, 9.1}, // ends at 9.9 s
        {1.0, 10, Outcome::Complete, 9.0}, // the line feed arrives at the limit itself
        {1.0, 11, Outcome::TimedOut, 9.0}, // the tenth byte, at the limit, leaves it incomplete
        {3.0, 5, Outcome::TimedOut, 7.0},  // never idle for 10 s, but 12 s in all
        {9.9, 3, Outcome::TimedOut, 0.1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.every);
        ManualClock clock;
        FrameReader reader(clock, kTotalOnly);
        Outcome outcome = Outcome::Reading;
        for (int i = 1; i <= c.bytes && outcome == Outcome::Reading; ++i) {
            clock.advance(c.every);
            outcome = reader.append(i == c.bytes ? "\n" : "x");
            if (i == 1) {
                EXPECT_NEAR(reader.secondsLeft(), c.leftAfterFirst, 1e-9);
            }
        }
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(FrameReaderTest, TimesOutWithoutAnotherByteAndStandsStillWhilePaused)
{
    ManualClock clock;
    FrameReader reader(clock, kTotalOnly);
    reader.append("{\"op\"");
    clock.advance(4);
    reader.pause(); // another large request takes its turn: the client is not to blame
    clock.advance(60);
    EXPECT_EQ(reader.check(), Outcome::Reading);
    reader.resume();
    EXPECT_NEAR(reader.secondsLeft(), 6.0, 1e-9);
    clock.advance(5.5);
    EXPECT_EQ(reader.check(), Outcome::Reading);
    clock.advance(0.5);
    EXPECT_EQ(reader.check(), Outcome::TimedOut);
    EXPECT_EQ(reader.secondsLeft(), 0.0);
    EXPECT_EQ(reader.append("\n"), Outcome::TimedOut);
    EXPECT_EQ(reader.bytes(), "{\"op\"");
}

TEST(FrameReaderTest, CutsOffARequestWhoseBytesStopInTheMiddle)
{
    // Steps: "+s" moves the clock on by s seconds, "pause" and "resume" stop and restart the
    // limits, anything else arrives as bytes. Then the outcome of a check, and the seconds left.
    struct Case {
        const char *name;
        std::vector<std::string> steps;
        Outcome outcome;
        double left;
    };
    const std::vector<Case> cases = {
        {"silent for less than the limit", {"{", "+1.9"}, Outcome::Reading, 0.1},
        {"silent for the limit", {"{", "+2"}, Outcome::Stalled, 0.0},
        {"every pause shorter than the limit", {"{", "+1.5", "\"op\"", "+1.5"}, Outcome::Reading, 0.5},
        {"nothing sent yet is not a stall", {"+9.5"}, Outcome::Reading, 0.5},
        {"bytes that came late but before the check count", {"{", "+5", "x"}, Outcome::Reading, 2.0},
        {"the time paused does not count", {"{", "+1", "pause", "+60", "resume", "+0.9"}, Outcome::Reading, 0.1},
        {"nor stops the count", {"{", "+1", "pause", "+60", "resume", "+1"}, Outcome::Stalled, 0.0},
        {"the total limit holds all the same",
         {"{", "+1.9", "x", "+1.9", "x", "+1.9", "x", "+1.9", "x", "+1.9", "x", "+0.5"},
         Outcome::TimedOut,
         0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        FrameReader reader(clock, {});
        for (const std::string &step : c.steps) {
            if (step.front() == '+')
                clock.advance(std::stod(step.substr(1)));
            else if (step == "pause")
                reader.pause();
            else if (step == "resume")
                reader.resume();
            else
                reader.append(step);
        }
        EXPECT_EQ(reader.check(), c.outcome);
        EXPECT_NEAR(reader.secondsLeft(), c.left, 1e-9);
        if (c.outcome == Outcome::Stalled) {
            EXPECT_EQ(reader.append("\n"), Outcome::Stalled) << "a late line feed does not save it";
        }
    }
}

} // namespace
} // namespace ravlo::helper
