#pragma once

#include "../Launcher.h"

#include <QList>
#include <QStringList>

namespace ravlo {

// A launcher for tests: it opens and starts nothing. It records every valid address it was
// asked to open, in order, and answers true for those, unless told to refuse, and false for an
// empty or invalid address, as the desktop backend does. Programs count as installed only when
// the test says so: run() records and answers true for those, and answers false for the rest.
class FakeLauncher final : public Launcher {
    Q_OBJECT
public:
    using Launcher::Launcher;

    bool open(const QUrl &url) override;
    bool run(const QString &program, const QStringList &arguments) override;

    // One program started by run().
    struct Run {
        QString program;
        QStringList arguments;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // The addresses open() took, oldest first (refused ones included).
    const QList<QUrl> &opened() const { return opened_; }
    // Makes later open() calls answer false, as a desktop without a handler does.
    void setRefuses(bool refuses) { refuses_ = refuses; }

    // The programs run() finds installed (none at first).
    void setInstalled(QStringList programs) { installed_ = std::move(programs); }
    // The programs run() started, oldest first.
    const QList<Run> &ran() const { return ran_; }

private:
    QList<QUrl> opened_;
    QStringList installed_;
    QList<Run> ran_;
    bool refuses_ = false;
};

} // namespace ravlo
