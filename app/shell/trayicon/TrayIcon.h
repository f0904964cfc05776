#pragma once

#include "MenuBarIcon.h"

#include <core/state/Windows.h>

#include <QIcon>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QMenu;

namespace ravlo {
class AppState;
}

namespace ravlo::shell {

// The application's icon in the desktop's system tray (a StatusNotifierItem or an XEmbed tray
// icon, whichever Qt finds). It shows the look of MenuBarIcon: the icon for the tray's
// appearance (the desktop's, ui::ThemeMode) and the accessibility label as its tooltip, kept
// up to date from the state's change signals and the appearance; the icon is painted again
// only when the look or the appearance changed.
//
// Each show() installs the state's window opener (windowOpener()), replacing any earlier one;
// it stays in the state after the icon is gone. A click on the icon asks for the tray panel
// (panelRequested()).
//
// The icon's context menu (a right click on an XEmbed icon; the menu a StatusNotifierItem host
// shows, read over dbusmenu) holds the items that setMenuItems() supplies, asked for again each
// time the menu opens: QMenu::aboutToShow is emitted before the menu is shown on both paths (on
// an XEmbed right click, and when a StatusNotifierItem host calls dbusmenu's AboutToShow or
// AboutToShowGroup before it reads the layout), so the menu is rebuilt then; it is also built
// once when the items are supplied, for a host that reads the layout without asking first. A
// host that calls the item's ContextMenu method instead of reading its menu gets no menu from
// Qt (only an activation with the Context reason, which the icon ignores). The menu wears the
// design system's menu colours (ui::dressMenu) where Qt draws it itself (XEmbed).
//
// GUI thread only. `state` must outlive the icon.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    // `openScene` opens a window scene by its identifier and brings the application to the
    // front (Windows::OpenScene); the composition root gives it.
    TrayIcon(AppState &state, Windows::OpenScene openScene, QObject *parent = nullptr);
    ~TrayIcon() override;

    // Puts the icon in the tray (when the desktop has one) and installs the window opener.
    void show();
    void hide();
    bool isVisible() const;
    // Where the tray shows the icon, in global logical pixels; empty when the tray does not tell
    // (or has not embedded it yet).
    QRect geometry() const;

    // The context menu's items, asked for each time the menu opens; the actions are made
    // children of `parent` (the menu) and go with it when it is rebuilt. Null actions are left
    // out; a separator is an action with setSeparator(true).
    using MenuItems = std::function<QList<QAction *>(QObject *parent)>;
    // Supplies the context menu's items and builds the menu from them now. Empty: no context
    // menu, and the items of an earlier provider go (a StatusNotifierItem host that was given
    // the menu keeps it, empty: Qt does not take a menu back from it).
    void setMenuItems(MenuItems items);

    // What the icon shows now: its look, and the icon and tooltip it gave the tray.
    const MenuBarIcon &look() const { return look_; }
    QIcon icon() const;
    QString toolTip() const;

    // The window opener: for a name that Windows::pane() knows it selects that pane of the main
    // window (holding `state` weakly: nothing once the state is gone), then it opens the scene
    // Windows::scene(name) with `openScene` (which brings the application to the front).
    static std::function<void(const QString &name)> windowOpener(AppState &state, Windows::OpenScene openScene);

signals:
    // The icon was clicked: show the tray panel. `iconGeometry` is the icon's rectangle on the
    // screen, in global logical pixels; empty when the tray does not tell.
    void panelRequested(const QRect &iconGeometry);

private:
    void refresh();
    void activated(QSystemTrayIcon::ActivationReason reason);
    void rebuildMenu();

    AppState &state_;
    Windows::OpenScene openScene_;
    QSystemTrayIcon *tray_;
    // Made with the icon and deleted after the tray icon (the destructor deletes that first): a
    // StatusNotifierItem keeps the menu it was given even when it is given none afterwards.
    std::unique_ptr<QMenu> menu_;
    MenuItems menuItems_;
    MenuBarIcon look_;
    std::optional<bool> paintedDark_; // the appearance the icon was painted for; none before
};

} // namespace ravlo::shell
