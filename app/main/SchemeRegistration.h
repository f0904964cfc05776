#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <QStringList>

namespace ravlo {

// Makes the desktop hand addresses of the scheme "ravlo" (the browser sign-in's callback) to
// this application, for the user, when nothing does yet:
// - when no desktop entry in <data home>/applications or any <data dir>/applications declares
//   x-scheme-handler/ravlo in its MimeType, it writes <data home>/applications/ravlo.desktop:
//   the packaged entry, every Exec= starting the running executable by its absolute path
//   (through /bin/sh when the path holds a '%', which GLib cannot find otherwise), the main one
//   with "%u" for the address;
// - when <config home>/mimeapps.list names no default for x-scheme-handler/ravlo, it adds
//   "x-scheme-handler/ravlo=ravlo.desktop" to its [Default Applications] group (making the
//   group, or the file), keeping every other line as it was; the lines it adds end in CR LF when
//   the file's first line does, else in LF.
// Both files are written atomically (a temporary file renamed over the old one). Nothing else
// is touched; an installed package's entry is left to the package.
class SchemeRegistration {
public:
    // The XDG base folders it reads and writes.
    struct Folders {
        QString dataHome;     // $XDG_DATA_HOME, else ~/.local/share
        QStringList dataDirs; // $XDG_DATA_DIRS, else /usr/local/share and /usr/share
        QString configHome;   // $XDG_CONFIG_HOME, else ~/.config
    };

    // What one registration did.
    struct Outcome {
        bool wroteEntry = false;
        bool wroteDefault = false;
        QStringList problems; // what could not be read or written, for the log
    };

    static constexpr char kMimeType[] = "x-scheme-handler/ravlo";
    static constexpr char kEntryName[] = "ravlo.desktop";

    // The folders of this process's environment (variables that are empty or not absolute
    // paths are ignored, as the XDG rules ask).
    static Folders currentFolders();

    // Registers `executable` (an absolute path) in `folders`, as above. Any thread.
    static Outcome registerIn(const Folders &folders, const QString &executable);

    // Registers the running executable in the current folders on the work pool, and logs what
    // it wrote and what failed.
    static QFuture<Outcome> start();

    // Whether the desktop entry `text` declares the scheme's type in its MimeType key.
    static bool declaresScheme(const QByteArray &text);
    // `mimeapps` with the default added to [Default Applications]; unchanged when it names a
    // default for the scheme already.
    static QByteArray withDefault(const QByteArray &mimeapps);
    // The desktop entry to write for `executable`, made from the packaged one.
    static QByteArray entryFor(const QString &executable);
};

} // namespace ravlo
