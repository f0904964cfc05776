/*
 * Builds a parentless window that refuses the keyboard and hands each window-system request on to
 * X11PanelHints by window id, so a subclass calls these methods around its own show.
 */
#include "FloatingPanel.h"

#include "linux/X11PanelHints.h"

namespace ravlo::shell {

FloatingPanel::FloatingPanel(Qt::WindowFlags extra)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint | extra)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

FloatingPanel::~FloatingPanel() = default;

void FloatingPanel::markAsNotification()
{
    // winId() creates the native window if there is none yet, so the properties can be written
    // before the first show.
    X11PanelHints::markAsNotification(winId());
}

void FloatingPanel::stayOnEveryWorkspace()
{
    X11PanelHints::askForEveryWorkspace(winId());
}

void FloatingPanel::passInputThrough()
{
    X11PanelHints::passInputThrough(winId());
}

void FloatingPanel::flushWindowSystem()
{
    X11PanelHints::flush();
}

bool FloatingPanel::isComposited() const
{
    return X11PanelHints::isComposited();
}

} // namespace ravlo::shell
