#include "MenuBarPanel.h"

#include "PanelPlacement.h"

#include <screens/Screens.h>

#include <QMouseEvent>

namespace ravlo::shell {

MenuBarPanel::MenuBarPanel(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                           Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), screens_(screens),
      content_(*this, state, words, clipboard, std::move(fallback), session)
{
    setObjectName(QStringLiteral("ravlo-tray-panel"));
    setWindowTitle(QStringLiteral("RAVLO"));
    connect(&content_, &MenuBarContent::sizeChanged, this, &MenuBarPanel::place);
    connect(&content_, &MenuBarContent::leaving, this, &QWidget::hide);
    connect(&content_, &MenuBarContent::keyboardSettingsRequested, this, &MenuBarPanel::keyboardSettingsRequested);
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::showAt(const std::optional<QRect> &iconGeometry)
{
    icon_ = iconGeometry && !iconGeometry->isEmpty() ? iconGeometry : std::nullopt;
    if (!isVisible()) {
        setAttribute(Qt::WA_NoMouseReplay, false); // set by the press that closed it last
        content_.makeView();
    }
    place();
    show();
    raise();
}

void MenuBarPanel::place()
{
    const MenuBarView *view = content_.view();
    if (!view)
        return;
    const QSize size = view->size();
    resize(size);
    move(PanelPlacement::place(size, icon_, screens_.pointer(), screens_.screens()));
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    content_.shown();
}

void MenuBarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    content_.hidden();
}

// A press on the tray icon closes the panel (it is outside); it must not reach the icon too,
// which would open the panel again at once.
void MenuBarPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (!rect().contains(event->position().toPoint()) && icon_ && icon_->contains(global))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

} // namespace ravlo::shell
