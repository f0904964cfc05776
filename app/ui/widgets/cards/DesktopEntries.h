#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace ravlo::ui {

// The applications the desktop lists: its XDG desktop entries (the .desktop files under each
// data folder's applications/), read once into an index. An entry's id is its path below that
// folder with "/" written as "-" ("kde/konsole.desktop" is "kde-konsole.desktop"); an id found in
// an earlier folder hides the same id in later ones, and a hidden entry (Hidden=true) or one
// that is no application hides it too, without being found itself.
//
// Reading keeps to small files: an entry over 64 KiB is skipped, and only the "Desktop Entry"
// group is parsed. Folders reached through symbolic links are not entered.
class DesktopEntries {
public:
    struct Entry {
        QString id;      // "org.example.Editor.desktop"
        QString name;    // Name=
        QString wmClass; // StartupWMClass=
        QString icon;    // Icon=: a theme icon name or an absolute path
    };

    // What an entry's text says, before it gets an id.
    struct Parsed {
        Entry entry;
        bool application = false; // Type=Application
        bool hidden = false;      // Hidden=true
    };

    // $XDG_DATA_HOME/applications (default ~/.local/share), then each of $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share) + /applications, in that order, read from the environment now.
    static QStringList applicationFolders();
    // The entries under `folders` (in precedence order), read now.
    static DesktopEntries read(const QStringList &folders);
    // The keys of an entry's text (UTF-8) in its "Desktop Entry" group, with the escapes \s \n \t
    // \r \\ undone.
    static Parsed parse(const QByteArray &text);

    // The entry of `id`, given with or without ".desktop", or null.
    const Entry *byId(const QString &id) const;
    // The first entry, in precedence order and then by id, whose Name= or StartupWMClass= equals
    // `name` ignoring case, or null.
    const Entry *byName(const QString &name) const;
    qsizetype size() const { return qsizetype(entries_.size()); }

private:
    void readFolder(const QString &folder);

    std::vector<Entry> entries_;
    // Every id seen: its index in entries_, or -1 when that id is hidden.
    QHash<QString, qsizetype> ids_;
};

} // namespace ravlo::ui
