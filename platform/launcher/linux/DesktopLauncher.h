#pragma once

#include "../Launcher.h"

namespace ravlo {

// The desktop's handlers through QDesktopServices::openUrl, which on Linux starts xdg-open
// detached (or asks the desktop portal) and returns without waiting for the handler; programs
// found on PATH here and started with QProcess::startDetached on the work pool (platform/tasks);
// a program that is found but fails to start is logged.
class DesktopLauncher final : public Launcher {
    Q_OBJECT
public:
    using Launcher::Launcher;

    bool open(const QUrl &url) override;
    bool run(const QString &program, const QStringList &arguments) override;
};

} // namespace ravlo
