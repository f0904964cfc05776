#pragma once
// (interim: the interface alone; its layer comes with the wmhints branch)
#include <memory>
class QWindow;
namespace ravlo {
class WindowManagerHints {
public:
    virtual ~WindowManagerHints() = default;
    virtual void setSkipTaskbar(QWindow &window, bool skip) = 0;
    virtual void moveToCurrentWorkspace(QWindow &window) = 0;
};
std::unique_ptr<WindowManagerHints> createWindowManagerHints();
}
