#pragma once

#include <functional>

class QWidget;

namespace ravlo::shell {

// Runs `action` once, when `window` is first asked to close (its QEvent::Close reaches it),
// before the window handles the close. Later closes, after the window is shown again, run
// nothing. The watch holds neither the window nor anything but `action`; it is the window's
// child, so a window destroyed before it closes takes the watch with it and the action never
// runs. Each call installs a watch of its own. GUI thread; the action runs there.
void whenClosed(QWidget &window, std::function<void()> action);

} // namespace ravlo::shell
