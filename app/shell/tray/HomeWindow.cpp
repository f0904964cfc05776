#include "HomeWindow.h"

#include <screens/Screens.h>

#include <algorithm>

namespace ravlo::shell {

HomeWindow::HomeWindow(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                       Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      screens_(screens), content_(*this, state, words, clipboard, std::move(fallback), session)
{
    setObjectName(QStringLiteral("ravlo-home-window"));
    setWindowTitle(QStringLiteral("RAVLO"));
    // Closing hides the window; it never counts towards quitting on the last window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(&content_, &MenuBarContent::sizeChanged, this, &HomeWindow::fit);
    content_.makeView();
    fit();
}

HomeWindow::~HomeWindow() = default;

// A fixed size is what tells the window manager that the window cannot be resized or maximised.
void HomeWindow::fit()
{
    const QSize size = content_.view()->size();
    if (size == this->size() && minimumSize() == size && maximumSize() == size)
        return;
    const QSize frameExtra = frameGeometry().size() - this->size();
    setFixedSize(size);
    if (isVisible())
        keepOnScreen(QRect(pos(), size + frameExtra));
}

// `frame` is where the window's frame now reaches. Its screen is the one holding the frame's
// centre; a frame whose centre is on no screen is left where it is.
void HomeWindow::keepOnScreen(const QRect &frame)
{
    for (const DisplayScreen &screen : screens_.screens()) {
        if (!screen.geometry.contains(frame.center()))
            continue;
        const QRect &area = screen.available;
        if (frame.bottom() > area.bottom())
            move(frame.left(), std::max(area.top(), frame.top() - (frame.bottom() - area.bottom())));
        return;
    }
}

void HomeWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    content_.shown();
}

void HomeWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    content_.hidden();
}

} // namespace ravlo::shell
