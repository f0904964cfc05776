#pragma once

// The tray icon's menu items in the tests of its two menu paths (an XEmbed right click, a
// StatusNotifierItem host over dbusmenu): as the application offers them while setup is
// unfinished.

#include <shell/presence/DockMenuItem.h>
#include <shell/trayicon/TrayIcon.h>

#include <QAction>
#include <QList>
#include <QString>

namespace ravlo::shell::testing {

// `first` (read again at each opening, so a test can change it between two), a separator, and
// "Settings…", whose choices `settingsChosen` counts. Both must outlive the icon's menu.
inline void offerSetupMenuItems(TrayIcon &icon, const QString &first, int &settingsChosen)
{
    icon.setMenuItems([&first, &settingsChosen](QObject *parent) {
        auto *separator = new QAction(parent);
        separator->setSeparator(true);
        return QList<QAction *>{new DockMenuItem(first, {}, parent), separator,
                                new DockMenuItem(
                                    QStringLiteral("Settings…"), [&settingsChosen] { ++settingsChosen; }, parent)};
    });
}

} // namespace ravlo::shell::testing
