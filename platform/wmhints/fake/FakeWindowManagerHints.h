#pragma once

#include "../WindowManagerHints.h"

#include <optional>
#include <vector>

namespace ravlo {

// Window-manager hints for tests: they change no window and record every call, in order, with
// the window and the value given and whether the window was shown at the time.
class FakeWindowManagerHints final : public WindowManagerHints {
public:
    enum class Hint { SkipTaskbar, MoveToCurrentWorkspace };
    struct Call {
        Hint hint;
        const QWindow *window;
        bool skip;  // the value of a SkipTaskbar call; false for a move
        bool shown; // QWindow::isVisible() at the call
        bool operator==(const Call &) const = default;
    };

    void setSkipTaskbar(QWindow &window, bool skip) override;
    void moveToCurrentWorkspace(QWindow &window) override;

    // Every call, oldest first.
    const std::vector<Call> &calls() const { return calls_; }
    // The skip state last given for `window`; none when it was never given.
    std::optional<bool> skipsTaskbar(const QWindow &window) const;

private:
    std::vector<Call> calls_;
};

} // namespace ravlo
