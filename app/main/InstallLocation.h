#pragma once

#include <QString>

// Whether RAVLO runs from where it was installed. Starting at login and the desktop entry point
// at the install folder, so a copy run from a mounted image (an AppImage's "/tmp/.mount_..."
// folder) or from removable media ("/media/...", "/run/media/...") would be gone the next time;
// such a copy asks to be installed and quits instead. Anywhere else passes: the package's
// <prefix>/lib/ravlo, the build tree, a folder in the home folder.
namespace ravlo::InstallLocation {

enum class Verdict {
    installed,
    translocated,  // in a mounted image
    wrongLocation, // on removable media
};

// The check on given values. `verifyingBuild` is the value of RAVLO_VERIFYING_BUILD (empty when
// unset): exactly "1" passes whatever the location. `resolvedBundle` is the bundle's path with
// its symbolic links resolved; an empty one (not known) passes.
Verdict check(const QString &verifyingBuild, const QString &resolvedBundle);

// `path` with every symbolic link in it resolved, also one that points where nothing exists
// (yet); made absolute, without "." or ".." parts. A link loop leaves the path as far as it
// was resolved.
QString resolved(const QString &path);

// The check of this process: RAVLO_VERIFYING_BUILD and the bundle folder, resolved. A bundle
// folder that cannot be told passes.
Verdict current();

// The reason a copy in `resolvedBundle` gives when it quits for its location: "translocated"
// in a mounted image, otherwise "wrong_location".
QString reason(const QString &resolvedBundle);

// The bundle folder of this process, resolved; empty when it cannot be told.
QString bundlePath();

} // namespace ravlo::InstallLocation
