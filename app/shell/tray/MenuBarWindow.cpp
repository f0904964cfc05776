/*
 * Passes the window's show and hide events on to its content, which can take the window as a
 * QWidget in its constructor because the base class is built before the members.
 */
#include "MenuBarWindow.h"

namespace ravlo::shell {

MenuBarWindow::MenuBarWindow(Qt::WindowFlags flags, const QString &objectName, AppState &state, LearnedWords &words,
                             Clipboard &clipboard, Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : QWidget(parent, flags), content_(*this, state, words, clipboard, std::move(fallback), session)
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("RAVLO"));
}

MenuBarWindow::~MenuBarWindow() = default;

void MenuBarWindow::showEvent(QShowEvent *event)
{
    // The base handler runs first; hideEvent() keeps the same order.
    QWidget::showEvent(event);
    content_.shown();
}

void MenuBarWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    content_.hidden();
}

} // namespace ravlo::shell
