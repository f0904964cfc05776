/*
 * Brings a window forward in a fixed order of steps, with one process-wide, borrowed hints pointer
 * that may be null.
 */
#include "BringForward.h"

#include "wmhints/WindowManagerHints.h"

#include <QWidget>
#include <QWindow>

namespace ravlo::shell {

namespace {

WindowManagerHints *&installedHints()
{
    static WindowManagerHints *hints = nullptr;
    return hints;
}

} // namespace

void bringForward(QWidget &window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    // Read after show(), which creates the native window; a widget never shown before may have no
    // handle.
    QWindow *handle = window.windowHandle();
    if (handle && installedHints())
        installedHints()->moveToCurrentWorkspace(*handle);
    window.raise();
    window.activateWindow();
    if (handle)
        handle->requestActivate();
}

void installWindowManagerHints(WindowManagerHints *hints)
{
    installedHints() = hints;
}

} // namespace ravlo::shell
