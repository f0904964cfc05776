/*
 * Plays timed key events into GestureRecognizer and compares the action returned at each step with
 * the expected one. The tables for hold, double-tap and toggle run through play() from each base
 * uptime, while the last test drives recognizers directly to see what disengage() clears. Steps of
 * one script share a recognizer, so each expectation depends on the steps before it. The expected
 * actions put the shortest hold at 0.14 s and the window for a second press at 0.35 s.
 */
#include "core/keys/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using ravlo::GestureRecognizer;
using ravlo::Modifier;
using ravlo::Trigger;
using Action = GestureRecognizer::Action;

namespace {

// Presses and releases go to keyChanged(); settle stands for a call to settle(), where a tap left
// waiting can run out.
enum class Event { down, up, settle };

struct Step {
    Event event;
    // Counted from the base that play() adds, not from zero.
    double at; // uptime, s
    // None is an expectation too: the step fails if the recognizer returns any action.
    std::optional<Action> expected;
};

struct Script {
    const char *name;
    Trigger trigger;
    std::vector<Step> steps;
};

// Gives both sides of the comparison a readable text, so a failure prints action names instead of
// raw values.
const char *name(std::optional<Action> action)
{
    if (!action)
        return "none";
    switch (*action) {
    case Action::start:
        return "start";
    case Action::stop:
        return "stop";
    case Action::releasedTooSoon:
        return "releasedTooSoon";
    case Action::cancel:
        return "cancel";
    case Action::handsFree:
        return "handsFree";
    }
    return "?";
}

// Plays each script on a fresh recognizer and checks the action of every step. The scripts
// start at a large uptime, as on a real machine, so that limits are hit through the rounding
// of seconds held in a double.
void play(const std::vector<Script> &scripts, double base)
{
    for (const Script &script : scripts) {
        SCOPED_TRACE(script.name);
        GestureRecognizer gesture(script.trigger);
        for (size_t i = 0; i < script.steps.size(); ++i) {
            const Step &step = script.steps[i];
            // Added to the script's name in a failure message; steps count from 0.
            SCOPED_TRACE("step " + std::to_string(i));
            const double at = base + step.at;
            const auto action =
                step.event == Event::settle ? gesture.settle(at) : gesture.keyChanged(step.event == Event::down, at);
            // Compares the characters of the two texts, not their addresses.
            EXPECT_STREQ(name(action), name(step.expected));
        }
    }
}

const Trigger rightCommandHold = Trigger::rightCommandHold;
const Trigger toggleD = Trigger::controlOptionD;

} // namespace

// The parameter is the base uptime, so each table below runs once per value listed in the
// instantiation.
class GestureTables : public ::testing::TestWithParam<double> {};

TEST_P(GestureTables, Hold)
{
    // Here the window runs from the release of a tap to the next press, and its end still belongs
    // to it: after a release at 0.1, a press at 0.45 goes hands-free and one at 0.46 does not.
    // Settling agrees, staying silent 0.35 s after the release and reporting at 0.37 s, once only.
    // If the late press comes before any settle, the dictation is still running and the key now
    // holds it, so settle at 0.47 is silent and the release at 1.0 stops it.
    const std::vector<Script> scripts{
        {"a long hold starts and stops",
         rightCommandHold,
         {{Event::down, 0, Action::start}, {Event::up, 0.5, Action::stop}}},
        {"a hold of exactly the shortest hold stops",
         rightCommandHold,
         {{Event::down, 0, Action::start}, {Event::up, 0.14, Action::stop}}},
        {"a hold just under it is a tap that settles as released too soon",
         rightCommandHold,
         {{Event::down, 0, Action::start},
          {Event::up, 0.1399, std::nullopt},
          {Event::settle, 0.1399 + 0.35, std::nullopt},
          {Event::settle, 0.1399 + 0.37, Action::releasedTooSoon},
          {Event::settle, 0.1399 + 0.8, std::nullopt}}},
        {"a release at the very press time is a tap",
         rightCommandHold,
         {{Event::down, 0, Action::start},
          {Event::up, 0, std::nullopt},
          {Event::settle, 0.37, Action::releasedTooSoon}}},
        {"a second press within the window goes hands-free; its release is ignored; the next press stops",
         rightCommandHold,
         {{Event::down, 0, Action::start},
          {Event::up, 0.1, std::nullopt},
          {Event::down, 0.3, Action::handsFree},
          {Event::up, 0.4, std::nullopt},
          {Event::settle, 0.47, std::nullopt},
          {Event::down, 2.0, Action::stop},
          {Event::up, 2.1, std::nullopt},
          {Event::down, 3.0, Action::start}}},
        {"a second press exactly at the window's end counts",
         rightCommandHold,
         {{Event::down, 0, Action::start}, {Event::up, 0.1, std::nullopt}, {Event::down, 0.45, Action::handsFree}}},
        {"a second press after the window holds the running dictation",
         rightCommandHold,
         {{Event::down, 0, Action::start},
          {Event::up, 0.1, std::nullopt},
          {Event::down, 0.46, std::nullopt},
          {Event::settle, 0.47, std::nullopt},
          {Event::up, 1.0, Action::stop}}},
        {"a press while engaged does nothing",
         rightCommandHold,
         {{Event::down, 0, Action::start}, {Event::down, 0.2, std::nullopt}, {Event::up, 0.3, Action::stop}}},
        {"a release without a press does nothing",
         rightCommandHold,
         {{Event::up, 0, std::nullopt}, {Event::down, 1, Action::start}}},
    };
    play(scripts, GetParam());
}

TEST_P(GestureTables, DoubleTap)
{
    // Here the window runs from press to press and its end is outside: 1 to 1.35 starts nothing,
    // but 1.35 counts as a new first press, and 1.6999 follows it by 0.3499 s and starts. The
    // press that stops a dictation does not open a new pair, so the press at 5.1 gives nothing.
    const std::vector<Script> scripts{
        {"two presses 0.3 s apart start on the second",
         Trigger::fnDoubleTap,
         {{Event::down, 0, std::nullopt},
          {Event::up, 0.05, std::nullopt},
          {Event::down, 0.3, Action::start},
          {Event::up, 0.35, std::nullopt},
          {Event::down, 5, Action::stop},
          {Event::down, 5.1, std::nullopt}}},
        {"presses 0.4 s apart start nothing; the second begins a new pair",
         Trigger::fnDoubleTap,
         {{Event::down, 0, std::nullopt}, {Event::down, 0.4, std::nullopt}, {Event::down, 0.6, Action::start}}},
        {"presses exactly the window apart start nothing",
         Trigger::fnDoubleTap,
         {{Event::down, 1, std::nullopt}, {Event::down, 1.35, std::nullopt}, {Event::down, 1.6999, Action::start}}},
    };
    play(scripts, GetParam());
}

TEST_P(GestureTables, Toggle)
{
    // The window again runs from press to press, but with its end included: 0.1 to 0.45 goes
    // hands-free. Once hands-free, the next press stops however soon it comes, as at 0.3; after a
    // stop, a press 0.1 s later starts afresh.
    const std::vector<Script> scripts{
        {"press starts, a press 0.2 s later goes hands-free, the next stops",
         toggleD,
         {{Event::down, 0, Action::start},
          {Event::up, 0.1, std::nullopt},
          {Event::down, 0.2, Action::handsFree},
          {Event::down, 0.3, Action::stop}}},
        {"a second press exactly at the window's end still goes hands-free",
         toggleD,
         {{Event::down, 0.1, Action::start}, {Event::down, 0.45, Action::handsFree}, {Event::down, 9, Action::stop}}},
        {"a press 2 s later stops",
         toggleD,
         {{Event::down, 0, Action::start}, {Event::down, 2, Action::stop}, {Event::down, 2.1, Action::start}}},
    };
    play(scripts, GetParam());
}

// Uptime 0 and a machine up for a day.
INSTANTIATE_TEST_SUITE_P(Uptimes, GestureTables, ::testing::Values(0.0, 86400.123));

TEST(GestureRecognizer, DisengageForgetsTheDictationOnly)
{
    GestureRecognizer hold(rightCommandHold);
    ASSERT_EQ(hold.keyChanged(true, 10), Action::start);
    // Held for 0.1 s, less than 0.14 s, so this is a tap: no stop is returned and its time is kept
    // in tappedAt().
    ASSERT_EQ(hold.keyChanged(false, 10.1), std::nullopt);
    ASSERT_TRUE(hold.tappedAt());
    hold.disengage();
    EXPECT_FALSE(hold.isEngaged());
    EXPECT_FALSE(hold.tappedAt());
    // At 11 the window of the tap at 10.1 is long over, so a tap still remembered would give
    // releasedTooSoon here.
    EXPECT_EQ(hold.settle(11), std::nullopt);
    EXPECT_EQ(hold.keyChanged(true, 10.2), Action::start); // no hands-free from the old tap

    GestureRecognizer toggle(toggleD);
    ASSERT_EQ(toggle.keyChanged(true, 0), Action::start);
    toggle.disengage();
    EXPECT_EQ(toggle.keyChanged(true, 0.1), Action::start); // the old toggle press is gone
    // Stopping shows that the press at 0.1 really engaged the recognizer again after disengage().
    EXPECT_EQ(toggle.keyChanged(true, 5), Action::stop);

    // Double-tap keeps the time of the last tap.
    GestureRecognizer doubleTap(Trigger::fnDoubleTap);
    ASSERT_EQ(doubleTap.keyChanged(true, 0), std::nullopt);
    doubleTap.disengage();
    // The press comes 0.2 s after the one at 0, inside the 0.35 s window, so the pair completes
    // despite the disengage() in between.
    EXPECT_EQ(doubleTap.keyChanged(true, 0.2), Action::start);
}
