#pragma once

#include <QString>
#include <QStringList>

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
// neither followed nor changed, and other kinds of file (the engine's socket) are left alone.
// The paths it changed; none when all was private already or `folder` does not exist.
QStringList keepPrivate(const QString &folder);

} // namespace Paths
} // namespace ravlo
