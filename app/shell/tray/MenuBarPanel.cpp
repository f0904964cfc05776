#include "MenuBarPanel.h"

#include "PanelPlacement.h"

#include <screens/Screens.h>

#include <QMouseEvent>

namespace ravlo::shell {

MenuBarPanel::MenuBarPanel(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                           Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : MenuBarWindow(Qt::Popup | Qt::FramelessWindowHint, QStringLiteral("ravlo-tray-panel"), state, words, clipboard,
                    std::move(fallback), session, parent),
      screens_(screens)
{
    connect(&content(), &MenuBarContent::sizeChanged, this, &MenuBarPanel::place);
    connect(&content(), &MenuBarContent::leaving, this, &QWidget::hide);
    connect(&content(), &MenuBarContent::keyboardSettingsRequested, this, &MenuBarPanel::keyboardSettingsRequested);
}

MenuBarPanel::~MenuBarPanel() = default;

void MenuBarPanel::showAt(const std::optional<QRect> &iconGeometry)
{
    icon_ = iconGeometry && !iconGeometry->isEmpty() ? iconGeometry : std::nullopt;
    if (!isVisible()) {
        setAttribute(Qt::WA_NoMouseReplay, false); // set by the press that closed it last
        content().makeView();
    }
    place();
    show();
    raise();
}

void MenuBarPanel::place()
{
    const MenuBarView *shown = view();
    if (!shown)
        return;
    const QSize size = shown->size();
    resize(size);
    move(PanelPlacement::place(size, icon_, screens_.pointer(), screens_.screens()));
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
