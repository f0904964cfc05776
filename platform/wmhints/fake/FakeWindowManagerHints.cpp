/*
 * Appends each request to one list and answers skip queries from that same list, so no separate
 * state is kept per window.
 */
#include "FakeWindowManagerHints.h"

#include <QWindow>

namespace ravlo {

void FakeWindowManagerHints::setSkipTaskbar(QWindow &window, bool skip)
{
    calls_.push_back({Hint::SkipTaskbar, &window, skip, window.isVisible()});
}

void FakeWindowManagerHints::moveToCurrentWorkspace(QWindow &window)
{
    calls_.push_back({Hint::MoveToCurrentWorkspace, &window, false, window.isVisible()});
}

std::optional<bool> FakeWindowManagerHints::skipsTaskbar(const QWindow &window) const
{
    // Searched from the newest call back: after true and then false for one window, the answer is
    // false.
    for (auto call = calls_.rbegin(); call != calls_.rend(); ++call)
        if (call->hint == Hint::SkipTaskbar && call->window == &window)
            return call->skip;
    return std::nullopt;
}

} // namespace ravlo
