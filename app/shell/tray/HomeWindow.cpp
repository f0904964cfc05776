#include "HomeWindow.h"

#include <screens/Screens.h>

#include <algorithm>

namespace ravlo::shell {

HomeWindow::HomeWindow(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                       Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : MenuBarWindow(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint,
                    QStringLiteral("ravlo-home-window"), state, words, clipboard, std::move(fallback), session, parent),
      screens_(screens)
{
    // Closing hides the window; it never counts towards quitting on the last window closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    connect(&content(), &MenuBarContent::sizeChanged, this, &HomeWindow::fit);
    content().makeView();
    fit();
}

HomeWindow::~HomeWindow() = default;

// A fixed size is what tells the window manager that the window cannot be resized or maximised.
void HomeWindow::fit()
{
    const QSize size = view()->size();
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

} // namespace ravlo::shell
