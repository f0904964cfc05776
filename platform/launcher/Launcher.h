#pragma once

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

namespace ravlo {

// Opens a file or a web address with the desktop's handler for it (the application the user
// chose for plain text, the browser for https), as a double click in the file manager would,
// and starts the desktop's own programs (its settings application on a given panel).
//
// open() and run() belong to the GUI thread and do not wait for the program they start: they
// hand it to the desktop and answer whether it was taken. A true answer does not mean that an
// application has shown anything.
class Launcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the desktop to open `url` (a file:// location or a web address). False for an empty
    // or invalid address and when the desktop refused it.
    virtual bool open(const QUrl &url) = 0;

    // Starts `program` (a name looked up on PATH) with `arguments`, detached, as its own
    // process: the arguments reach it as they are, never through a shell. False, and nothing
    // started, when no such program is installed; a program that is installed but fails to
    // start is reported in the log only (the start happens off the GUI thread).
    virtual bool run(const QString &program, const QStringList &arguments) = 0;
};

// The launcher of this process: the desktop's handlers (xdg-open), or the recording fake when
// RAVLO_LAUNCHER_BACKEND=fake.
std::unique_ptr<Launcher> createLauncher(QObject *parent = nullptr);

} // namespace ravlo
