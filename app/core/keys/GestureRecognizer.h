#pragma once

#include "Trigger.h"

#include <optional>

namespace ravlo {

// Turns presses and releases of the trigger key into dictation actions, by the trigger's mode.
// A value type with no timers of its own: times are the uptime in seconds, given by the
// caller with each event; the caller runs the settle check (settle()) settleDelay after an
// action while tappedAt() is set.
//
// Hold: pressing starts, letting go after at least shortestHold stops. A quicker release
// leaves the dictation running with a pending tap: a second press within secondPressWindow of
// that release makes it hands-free (the next press stops it), else the settle check ends it
// as released too soon.
// Double-tap: two presses less than secondPressWindow apart start; the next press stops.
// Toggle: a press starts; a second press within secondPressWindow makes it hands-free; any
// other press stops.
//
// Elapsed times are compared in whole microseconds, so that a press exactly on a limit
// counts the same at any uptime despite the rounding of seconds held in a double.
class GestureRecognizer {
public:
    enum class Action { start, stop, releasedTooSoon, cancel, handsFree };

    static constexpr double shortestHold = 0.14;      // s
    static constexpr double secondPressWindow = 0.35; // s
    static constexpr double settleDelay = 0.37;       // s, after the action that left a tap pending

    explicit GestureRecognizer(const Trigger &trigger = Trigger::fnHold) : trigger_(trigger) {}

    // The trigger key went down (isDown) or up at `at` (uptime, s). Returns the action to take.
    std::optional<Action> keyChanged(bool isDown, double at);

    // The settle check at `now`: a tap still pending more than secondPressWindow after its
    // release ends the dictation as released too soon.
    std::optional<Action> settle(double now);

    // Forgets the running dictation (engaged, hands-free, the pending tap and the toggle
    // press), keeping the times of the last hold and tap.
    void disengage();

    const Trigger &trigger() const { return trigger_; }
    bool isEngaged() const { return isEngaged_; }
    bool isHandsFree() const { return isHandsFree_; }
    std::optional<double> tappedAt() const { return tappedAt_; }

private:
    std::optional<Action> holdChanged(bool isDown, double at);
    std::optional<Action> holdPressed(double at);
    std::optional<Action> holdReleased(double at);
    std::optional<Action> doubleTapPressed(double at);
    std::optional<Action> togglePressed(double at);

    Trigger trigger_;
    bool isEngaged_ = false;
    bool isHandsFree_ = false;
    double holdStartedAt_ = 0;
    std::optional<double> tappedAt_;
    bool ignoreNextRelease_ = false;
    std::optional<double> holdStartedAtIfToggle_;
    std::optional<double> lastTapTime_;
};

} // namespace ravlo
