#pragma once

#include "../Launcher.h"

namespace ravlo {

// The desktop's handlers through QDesktopServices::openUrl, which on Linux starts xdg-open
// detached (or asks the desktop portal) and returns without waiting for the handler.
class DesktopLauncher final : public Launcher {
    Q_OBJECT
public:
    using Launcher::Launcher;

    bool open(const QUrl &url) override;
};

} // namespace ravlo
