#pragma once

#include <QIcon>
#include <QString>

#include <optional>

namespace ravlo::ui {

// The icons of other applications, by desktop entry id or by name, remembered for the process.
//
// icon() builds the key entryId + "|" + name (an absent text counts as empty), and answers from
// the cache when the key is there, a failed lookup included. Otherwise it looks the application
// up among the desktop entries (DesktopEntries, read once per process at the first lookup): by
// its entry id when one is given and known (the name is then never used), else by a name that is
// not empty, matched against each entry's Name= and StartupWMClass= ignoring case. The found
// entry's Icon= is a theme icon name (QIcon::fromTheme) or an absolute path of an image file
// that exists. A name or id holding "/" or ".." finds nothing: no text given here ever becomes
// a path. The result, found or not, is kept under its key for good, so an application installed
// after a failed lookup stays unfound until the process restarts.
//
// GUI thread only (QIcon). The first lookup reads the desktop entries, a few hundred small files
// at most, on that thread; every later one is a hash lookup.
class AppIcons {
public:
    AppIcons() = delete;

    // The application's icon, or a null icon when none was found.
    static QIcon icon(const std::optional<QString> &name, const std::optional<QString> &entryId);

    // Forgets the cache and the entries, so that the next lookup reads the (test's) folders
    // again. Tests only.
    static void resetForTesting();
};

} // namespace ravlo::ui
