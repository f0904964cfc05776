#include "TrayIcon.h"

#include <core/state/AppState.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/MenuDress.h>

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QPointer>

namespace ravlo::shell {

TrayIcon::TrayIcon(AppState &state, Windows::OpenScene openScene, QObject *parent)
    : QObject(parent), state_(state), openScene_(std::move(openScene)), tray_(new QSystemTrayIcon(this)),
      menu_(std::make_unique<QMenu>())
{
    menu_->setObjectName(QStringLiteral("ravlo-tray-menu"));
    menu_->setFont(ui::Typo::body.font());
    connect(menu_.get(), &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    refresh();
    for (const auto changed : {&AppState::permissionsGrantedChanged, &AppState::strellStateChanged,
                               &AppState::statusChanged, &AppState::settingsChanged})
        connect(&state_, changed, this, &TrayIcon::refresh);
    connect(&ui::ThemeMode::instance(), &ui::ThemeMode::changed, this, &TrayIcon::refresh);
    connect(tray_, &QSystemTrayIcon::activated, this, &TrayIcon::activated);
}

TrayIcon::~TrayIcon()
{
    delete tray_;
}

void TrayIcon::show()
{
    state_.setWindowOpener(windowOpener(state_, openScene_));
    tray_->show();
}

void TrayIcon::hide()
{
    tray_->hide();
}

bool TrayIcon::isVisible() const
{
    return tray_->isVisible();
}

QRect TrayIcon::geometry() const
{
    return tray_->geometry();
}

QIcon TrayIcon::icon() const
{
    return tray_->icon();
}

QString TrayIcon::toolTip() const
{
    return tray_->toolTip();
}

void TrayIcon::setMenuItems(MenuItems items)
{
    menuItems_ = std::move(items);
    tray_->setContextMenu(menuItems_ ? menu_.get() : nullptr);
    rebuildMenu();
}

// The menu is dressed again at each opening: the desktop's appearance may have changed since.
void TrayIcon::rebuildMenu()
{
    menu_->clear(); // deletes the actions the menu owns: the last answer's
    if (!menuItems_)
        return;
    for (QAction *action : menuItems_(menu_.get()))
        if (action)
            menu_->addAction(action);
    ui::dressMenu(*menu_, *menu_);
}

std::function<void(const QString &)> TrayIcon::windowOpener(AppState &state, Windows::OpenScene openScene)
{
    return [weakState = QPointer<AppState>(&state), openScene = std::move(openScene)](const QString &name) {
        if (const std::optional<Pane> pane = Windows::pane(name); pane && weakState)
            weakState->setMainPane(*pane);
        if (openScene)
            openScene(Windows::scene(name));
    };
}

void TrayIcon::refresh()
{
    const MenuBarIcon look = MenuBarIcon::of(state_);
    const bool dark = ui::ThemeMode::systemDark();
    if (paintedDark_ && *paintedDark_ == dark && look == look_)
        return;
    // The label is the application's own text, and the trigger's action adds at most one
    // printed character of a key, which never reads as markup: it is given to the tray as it
    // stands (a StatusNotifierItem's title is plain text, so escaping would show the escapes).
    if (!paintedDark_ || look.accessibilityLabel != look_.accessibilityLabel)
        tray_->setToolTip(look.accessibilityLabel);
    if (!paintedDark_ || *paintedDark_ != dark || look.badge != look_.badge || look.tone != look_.tone)
        tray_->setIcon(look.icon(dark));
    look_ = look;
    paintedDark_ = dark;
}

// A click is made on the icon, so the pointer is on it. An XEmbed tray takes the icon's window
// into its own, and Qt then reports the window's place inside the tray (at 0,0) as if it were on
// the screen: a geometry that does not hold the pointer is not the icon's, and the panel goes to
// the pointer instead.
void TrayIcon::activated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    const QRect geometry = tray_->geometry();
    emit panelRequested(geometry.contains(QCursor::pos()) ? geometry : QRect());
}

} // namespace ravlo::shell
