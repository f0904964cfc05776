#pragma once

#include "../AppearanceState.h"

#include <QDBusConnection>
#include <QDBusVariant>

namespace ravlo {

// The appearance of the desktop as xdg-desktop-portal's Settings interface tells it on the
// session bus: "org.freedesktop.appearance" "color-scheme" (uint32, 1 = prefer dark; 0, no
// preference, and 2, prefer light, give a light look) and "org.gnome.desktop.interface"
// "enable-animations" (bool, false = reduce motion).
//
// Both are read once at start, asynchronously (ReadOne, or the older Read of portals without
// it), and then followed through the portal's SettingChanged signal. Until the answers arrive
// the values are light and no reduced motion. No bus, no portal, no answer or a value of
// another type keeps the values it has; the first such problem is logged, once.
class PortalAppearance final : public AppearanceState {
    Q_OBJECT
public:
    explicit PortalAppearance(QObject *parent = nullptr);
    PortalAppearance(QDBusConnection bus, QObject *parent);

private slots:
    // QtDBus delivers bus signals to a slot it finds by name.
    void settingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &nameSpace, const QString &key, const QString &method);
    void apply(const QString &nameSpace, const QString &key, const QVariant &value);
    void warnOnce(const QString &problem);

    QDBusConnection bus_;
    bool warned_ = false;
};

} // namespace ravlo
