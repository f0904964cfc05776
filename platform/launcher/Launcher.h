#pragma once

#include <QObject>
#include <QUrl>

#include <memory>

namespace ravlo {

// Opens a file or a web address with the desktop's handler for it (the application the user
// chose for plain text, the browser for https), as a double click in the file manager would.
//
// open() belongs to the GUI thread and does not wait for the handler: it hands the address to
// the desktop and answers whether the desktop took it. A true answer does not mean that an
// application has shown it.
class Launcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the desktop to open `url` (a file:// location or a web address). False for an empty
    // or invalid address and when the desktop refused it.
    virtual bool open(const QUrl &url) = 0;
};

// The launcher of this process: the desktop's handlers (xdg-open), or the recording fake when
// RAVLO_LAUNCHER_BACKEND=fake.
std::unique_ptr<Launcher> createLauncher(QObject *parent = nullptr);

} // namespace ravlo
