#pragma once

#include <QAction>
#include <QString>

#include <functional>

namespace ravlo::shell {

// An entry of the taskbar entry's menu (and of any menu that wants one): an action with a title
// that runs its callback when chosen. The title and the callback are all there is to it: no
// shortcut, no icon, no check mark.
//
// Triggering the action, by the user or with trigger() on any thread, runs `run` once on the
// GUI thread: at once when triggered there, else queued to the GUI thread's event loop (and
// dropped if the application quits first). The item may be destroyed while a queued run is on
// its way; the run still happens, since it owns its copy of the callback.
class DockMenuItem : public QAction {
    Q_OBJECT
public:
    // `run` may be empty (choosing the item then does nothing). `parent` owns the item, as for
    // any QObject: a menu's items are usually its children.
    DockMenuItem(const QString &title, std::function<void()> run, QObject *parent = nullptr);

    // What triggering the item does: runs the callback on the GUI thread, as above.
    void fire();

private:
    std::function<void()> run_;
};

} // namespace ravlo::shell
