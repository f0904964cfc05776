#pragma once

#include "MenuBarIcon.h"

#include <core/state/Windows.h>

#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <functional>
#include <optional>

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
// (panelRequested()); the context menu is not the icon's.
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

    AppState &state_;
    Windows::OpenScene openScene_;
    QSystemTrayIcon *tray_;
    MenuBarIcon look_;
    std::optional<bool> paintedDark_; // the appearance the icon was painted for; none before
};

} // namespace ravlo::shell
