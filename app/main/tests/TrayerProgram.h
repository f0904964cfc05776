#pragma once

// trayer, an XEmbed system tray, on the test's own X display ($DISPLAY), for a test that needs
// the application and its tray on one display. (scripts/test's tray service runs trayer on a
// display of its own, which the application would not see.) The tests of the shared display
// take turns, so no other test sees this tray.

#include <QString>

#include <memory>

class QProcess;

namespace ravlo::testing {

class TrayerProgram {
public:
    // Starts `executable` along the top edge, on the right, reserving no screen edge. It ends
    // with the test process, also when that dies.
    explicit TrayerProgram(const QString &executable);
    // Ends trayer by its process id: SIGTERM, then SIGKILL when it outlives that.
    ~TrayerProgram();
    TrayerProgram(const TrayerProgram &) = delete;
    TrayerProgram &operator=(const TrayerProgram &) = delete;

    // Whether the process runs (it may not own the tray selection yet:
    // DesktopWindows::trayOwned() says when it does).
    bool isRunning() const;
    // What it printed, for a failure's report.
    QString output() const;

private:
    std::unique_ptr<QProcess> process_;
};

} // namespace ravlo::testing
