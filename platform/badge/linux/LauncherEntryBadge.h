#pragma once

#include "../TaskbarBadge.h"

#include <QDBusConnection>

namespace ravlo {

// The taskbar badge as the Unity launcher entry API has it, which the taskbars of KDE Plasma,
// Dash to Dock, Plank and others follow: the signal
//
//     com.canonical.Unity.LauncherEntry.Update(s app_uri, a{sv} properties)
//
// on the session bus, for "application://ravlo.desktop" (the desktop entry's file name), with
// the property "urgent" true while there is a badge and false once it is removed. Without a
// bus nothing is sent, and the first attempt is logged.
class LauncherEntryBadge final : public TaskbarBadge {
    Q_OBJECT
public:
    explicit LauncherEntryBadge(QObject *parent = nullptr);
    LauncherEntryBadge(QDBusConnection bus, QObject *parent);

    void setBadge(const QString &badge) override;

private:
    QDBusConnection bus_;
    bool warned_ = false;
};

} // namespace ravlo
