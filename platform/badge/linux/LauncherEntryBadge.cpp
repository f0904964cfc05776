/*
 * Turns each setBadge() call into one D-Bus signal that says only whether a badge is set, without
 * its text, and sends repeats again.
 */
#include "LauncherEntryBadge.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QLoggingCategory>
#include <QVariantMap>

#include <utility>

namespace ravlo {

namespace {
Q_LOGGING_CATEGORY(badgeLog, "app")

const QString kApplication = QStringLiteral("application://ravlo.desktop");
// Any path will do for the taskbars; this one is the application's own.
const QString kPath = QStringLiteral("/ai/corvanel/app/LauncherEntry");
const QString kInterface = QStringLiteral("com.canonical.Unity.LauncherEntry");
} // namespace

LauncherEntryBadge::LauncherEntryBadge(QObject *parent) : LauncherEntryBadge(QDBusConnection::sessionBus(), parent)
{}

LauncherEntryBadge::LauncherEntryBadge(QDBusConnection bus, QObject *parent)
    : TaskbarBadge(parent), bus_(std::move(bus))
{}

void LauncherEntryBadge::setBadge(const QString &badge)
{
    if (!bus_.isConnected()) {
        // std::exchange() gives the former value, so only the first call without a bus gets false
        // and logs; nothing here resets warned_ afterwards.
        if (!std::exchange(warned_, true))
            qCWarning(badgeLog).noquote()
                << "no session bus; the taskbar badge cannot be shown:" << bus_.lastError().message();
        return;
    }
    QDBusMessage update = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Update"));
    // "!" gives urgent true and "" gives false; the QVariantMap goes out as the a{sv} argument.
    update << kApplication << QVariantMap{{QStringLiteral("urgent"), !badge.isEmpty()}};
    bus_.send(update);
}

} // namespace ravlo
