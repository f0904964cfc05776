#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace ravlo {

// The folders of the XDG base directory layout that RAVLO uses, each ending in "Corvanel":
// data ($XDG_DATA_HOME, else ~/.local/share), preferences ($XDG_CONFIG_HOME, else ~/.config)
// and cache ($XDG_CACHE_HOME, else ~/.cache). An XDG variable that is empty or not an
// absolute path is ignored, as the XDG rules ask. Paths are computed at each call, so a
// test that changes the environment sees its own folders.
namespace Paths {

QString dataFolder();
QString configFolder();
QString cacheFolder();
QString preferencesFile(); // configFolder() + "/preferences.json"
QString tempFolder();      // $TMPDIR when it is an absolute path, else /tmp

// Creates `folder` and its missing parents, each made with mode 0700 (only its owner may
// enter it); the folder itself gets mode 0700 also when it existed with a wider mode, parents
// that existed keep theirs. Returns false on failure.
bool ensurePrivateFolder(const QString &folder);

// Makes `folder` and everything below it private to its owner again: a folder becomes 0700, a
// regular file loses every group and other bit (0600 for a file written as 0644). Links are
// neither followed nor changed, at any depth and also when one is swapped in for a folder while
// the walk runs, and other kinds of file (the engine's socket) are left alone; so are entries
// more than 64 levels below `folder`. The paths it changed; none when all was private already
// or `folder` does not exist or is a link.
QStringList keepPrivate(const QString &folder);

// Puts a file holding `bytes` at `path`, atomically and for its owner alone: a temporary file
// beside it (mode 0600 from its creation) is written whole, flushed to disk and renamed over
// `path`. Whatever is at `path` (a file, a link to anything, a dangling link) is replaced, never
// opened or followed. The folder must exist. None on success, else why it failed; the entry at
// `path`, if any, is then left as it was and no temporary file remains.
std::optional<QString> replaceFile(const QString &path, const QByteArray &bytes);

// Writes `bytes` into the file at `path`, the user's alone: its folder made private
// (ensurePrivateFolder), then the file replaced (replaceFile). False when any step failed; the
// old file, if any, is then left as it was.
bool writePrivateFile(const QString &path, const QByteArray &bytes);

} // namespace Paths
} // namespace ravlo
