#pragma once

// What the tests of the browser step share: a bus for a presenter that finds no desktop portal
// and so hands the authorize address to its launcher's xdg-open at once, where a fake launcher
// records it.

#include "launcher/fake/FakeLauncher.h"

#include <QDBusConnection>
#include <QList>
#include <QUrl>

namespace ravlo::account::testing {

// A bus connection that is not connected.
inline QDBusConnection noBus()
{
    return QDBusConnection(QStringLiteral("ravlo-no-bus"));
}

// The addresses `launcher` was asked to open with xdg-open, oldest first.
inline QList<QUrl> openedWithXdgOpen(const FakeLauncher &launcher)
{
    QList<QUrl> addresses;
    for (const FakeLauncher::Run &run : launcher.ran())
        if (run.program == QLatin1String("xdg-open") && run.arguments.size() == 1)
            addresses.append(QUrl(run.arguments.front(), QUrl::StrictMode));
    return addresses;
}

} // namespace ravlo::account::testing
