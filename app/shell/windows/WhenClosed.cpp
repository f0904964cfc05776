#include "WhenClosed.h"

#include <QEvent>
#include <QWidget>

#include <utility>

namespace ravlo::shell {
namespace {

// An event filter on one window that runs its action at the first close, then removes itself.
class CloseWatch final : public QObject {
public:
    CloseWatch(QWidget &window, std::function<void()> action) : QObject(&window), action_(std::move(action))
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Close && action_) {
            watched->removeEventFilter(this);
            // The action runs last, from a copy of its own, so nothing of the watch is used
            // after it.
            const std::function<void()> action = std::exchange(action_, {});
            deleteLater();
            action();
        }
        return false;
    }

private:
    std::function<void()> action_;
};

} // namespace

void whenClosed(QWidget &window, std::function<void()> action)
{
    new CloseWatch(window, std::move(action));
}

} // namespace ravlo::shell
