#pragma once

// What the tests of the browser step share: a bus for a presenter that finds no desktop portal
// and so hands the authorize address to its launcher's xdg-open at once, where a fake launcher
// records it; and the log line of a callback refused for the session's tokens it carries.

#include "launcher/fake/FakeLauncher.h"

#include <QDBusConnection>
#include <QList>
#include <QString>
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

// The presenter's refusal of a callback whose values are named `keys` (sorted, joined by ","),
// without the category.
inline QString refusalLine(const QString &keys)
{
    return QStringLiteral("refused a sign-in callback that carries a session's tokens: only a code that RAVLO "
                          "exchanges itself signs in, so the account service must answer with a code; the sign-in "
                          "waits on; keys: ") +
           keys;
}

} // namespace ravlo::account::testing
