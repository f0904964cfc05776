/*
 * Replays small scripts of key events against the queue to check which returned events it takes
 * for ours. A scenario is a list of steps run on a fresh queue and clock: a step reports a sent
 * event, moves the clock by hand, or hands an event back and compares the answer. A second test
 * lets many sent events go unanswered and checks that a later send clears them.
 */
#include "keys/linux/PostedKeyQueue.h"

#include "clock/fake/ManualClock.h"

#include <gtest/gtest.h>

#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

constexpr quint32 kA = 38;
constexpr quint32 kB = 56;

struct Step {
    enum class Action { send, advance, returned } action;
    quint32 keycode = 0;
    bool down = false;
    std::chrono::milliseconds time{};
    bool ours = false; // returned: the expected answer
};

Step send(quint32 keycode, bool down)
{
    return {Step::Action::send, keycode, down, {}, false};
}
Step advance(std::chrono::milliseconds time)
{
    return {Step::Action::advance, 0, false, time, false};
}
Step returned(quint32 keycode, bool down, bool ours)
{
    return {Step::Action::returned, keycode, down, {}, ours};
}

struct Scenario {
    const char *name;
    std::vector<Step> steps;
};

TEST(PostedKeyQueueTest, TellsOurEventsFromOthers)
{
    // The age limit is exclusive: a sent event 500 ms old still matches, one of 501 ms is gone. In
    // the case that drops on a return, both sends are 501 ms old by then, so even a matching press
    // is answered false.
    const std::vector<Scenario> scenarios = {
        {"our events come back in order",
         {send(kA, true), send(kA, false), returned(kA, true, true), returned(kA, false, true),
          returned(kA, true, false)}},
        {"nothing sent: nothing is ours", {returned(kA, true, false)}},
        {"another key, or the other direction, is another program's and keeps the queue",
         {send(kA, true), returned(kB, true, false), returned(kA, false, false), returned(kA, true, true)}},
        {"events must come back in the order sent",
         {send(kA, true), send(kB, true), returned(kB, true, false), returned(kA, true, true),
          returned(kB, true, true)}},
        {"a lost event is dropped after 500 ms, so later ones are ours again",
         {send(kA, false), advance(501ms), send(kA, true), returned(kA, true, true)}},
        {"the drop happens when an event comes back too",
         {send(kA, false), send(kA, true), advance(501ms), returned(kA, true, false)}},
        {"an event 500 ms late is still ours", {send(kA, true), advance(500ms), returned(kA, true, true)}},
    };
    for (const Scenario &scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Declared before the queue that is built on it, so it is destroyed after the queue.
        ManualClock clock;
        PostedKeyQueue queue(clock);
        for (std::size_t i = 0; i < scenario.steps.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const Step &step = scenario.steps[i];
            switch (step.action) {
            case Step::Action::send:
                queue.sent(step.keycode, step.down);
                break;
            case Step::Action::advance:
                clock.advance(step.time);
                break;
            case Step::Action::returned:
                EXPECT_EQ(queue.takeReturned(step.keycode, step.down), step.ours);
                break;
            }
        }
    }
}

TEST(PostedKeyQueueTest, EventsThatNeverCameBackDoNotPileUp)
{
    ManualClock clock;
    PostedKeyQueue queue(clock);
    // Nothing is handed back, so only age can empty the queue: after 1 s all 1000 releases are
    // past the limit, and sending kB leaves just itself.
    for (int i = 0; i < 1000; ++i)
        queue.sent(kA, false);
    clock.advance(1s);
    queue.sent(kB, true);
    EXPECT_EQ(queue.size(), 1u);
    EXPECT_TRUE(queue.takeReturned(kB, true));
}

} // namespace
} // namespace ravlo
