#include "GestureRecognizer.h"

#include <cmath>

namespace ravlo {
namespace {

using Action = GestureRecognizer::Action;

qint64 micros(double seconds)
{
    return std::llround(seconds * 1e6);
}

// The time from `from` to `to`, in whole microseconds.
qint64 elapsed(double from, double to)
{
    return micros(to - from);
}

const qint64 kShortestHold = micros(GestureRecognizer::shortestHold);
const qint64 kSecondPressWindow = micros(GestureRecognizer::secondPressWindow);

} // namespace

std::optional<Action> GestureRecognizer::keyChanged(bool isDown, double at)
{
    switch (trigger_.mode) {
    case Trigger::Mode::hold:
        return holdChanged(isDown, at);
    case Trigger::Mode::doubleTap:
        return isDown ? doubleTapPressed(at) : std::nullopt;
    case Trigger::Mode::toggle:
        return isDown ? togglePressed(at) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<Action> GestureRecognizer::holdChanged(bool isDown, double at)
{
    if (isDown) {
        ignoreNextRelease_ = false;
        return holdPressed(at);
    }
    return holdReleased(at);
}

std::optional<Action> GestureRecognizer::holdPressed(double at)
{
    if (isHandsFree_) {
        isEngaged_ = false;
        isHandsFree_ = false;
        ignoreNextRelease_ = true;
        return Action::stop;
    }
    if (tappedAt_) {
        const bool secondPress = elapsed(*tappedAt_, at) <= kSecondPressWindow;
        tappedAt_.reset();
        if (secondPress) {
            isHandsFree_ = true;
            ignoreNextRelease_ = true;
            return Action::handsFree;
        }
        holdStartedAt_ = at;
        return std::nullopt;
    }
    if (!isEngaged_) {
        isEngaged_ = true;
        holdStartedAt_ = at;
        return Action::start;
    }
    return std::nullopt;
}

std::optional<Action> GestureRecognizer::holdReleased(double at)
{
    if (ignoreNextRelease_) {
        ignoreNextRelease_ = false;
        return std::nullopt;
    }
    if (!isEngaged_ || isHandsFree_ || tappedAt_)
        return std::nullopt;
    const qint64 held = elapsed(holdStartedAt_, at);
    if (held > 0 && held >= kShortestHold) {
        isEngaged_ = false;
        return Action::stop;
    }
    tappedAt_ = at; // still engaged: a second press may make it hands-free
    return std::nullopt;
}

std::optional<Action> GestureRecognizer::doubleTapPressed(double at)
{
    if (isEngaged_) {
        isEngaged_ = false;
        lastTapTime_.reset();
        return Action::stop;
    }
    if (lastTapTime_ && elapsed(*lastTapTime_, at) < kSecondPressWindow) {
        isEngaged_ = true;
        lastTapTime_.reset();
        return Action::start;
    }
    lastTapTime_ = at;
    return std::nullopt;
}

std::optional<Action> GestureRecognizer::togglePressed(double at)
{
    if (!isEngaged_) {
        isEngaged_ = true;
        holdStartedAtIfToggle_ = at;
        return Action::start;
    }
    if (!isHandsFree_ && holdStartedAtIfToggle_ && elapsed(*holdStartedAtIfToggle_, at) <= kSecondPressWindow) {
        isHandsFree_ = true;
        return Action::handsFree;
    }
    isEngaged_ = false;
    isHandsFree_ = false;
    holdStartedAtIfToggle_.reset();
    return Action::stop;
}

std::optional<Action> GestureRecognizer::settle(double now)
{
    if (!tappedAt_ || elapsed(*tappedAt_, now) <= kSecondPressWindow)
        return std::nullopt;
    tappedAt_.reset();
    isEngaged_ = false;
    return Action::releasedTooSoon;
}

void GestureRecognizer::disengage()
{
    isEngaged_ = false;
    isHandsFree_ = false;
    tappedAt_.reset();
    holdStartedAtIfToggle_.reset();
}

} // namespace ravlo
