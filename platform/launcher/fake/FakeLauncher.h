#pragma once

#include "../Launcher.h"

#include <QList>

namespace ravlo {

// A launcher for tests: it opens nothing, and records every valid address it was asked to
// open, in order. It answers true for those, unless told to refuse, and false for an empty or
// invalid address, as the desktop backend does.
class FakeLauncher final : public Launcher {
    Q_OBJECT
public:
    using Launcher::Launcher;

    bool open(const QUrl &url) override;

    // The addresses open() took, oldest first (refused ones included).
    const QList<QUrl> &opened() const { return opened_; }
    // Makes later open() calls answer false, as a desktop without a handler does.
    void setRefuses(bool refuses) { refuses_ = refuses; }

private:
    QList<QUrl> opened_;
    bool refuses_ = false;
};

} // namespace ravlo
