#pragma once

#include <QJsonObject>
#include <QString>

namespace ravlo {

// The install folder ("bundle") of the running application and its information list.
// The bundle is the folder holding the running executable: <bundle>/ravlo,
// <bundle>/resources/info.json, <bundle>/models/ and so on. Both values are worked out once per
// process, at first use, and kept; safe to call from any thread.
namespace BundleInfo {

// The folder of the running executable (from /proc/self/exe), without a trailing slash;
// empty when the executable's path cannot be resolved.
QString bundleFolder();

// The JSON object of <bundle>/resources/info.json. A missing, unreadable or malformed file, or
// one whose top level is not an object, reads as an empty object (and is logged).
const QJsonObject &info();

// Reads one information file: the same rules as info(), for any path. Reads the file at each
// call; used by info() and by tests.
QJsonObject readInfoFile(const QString &path);

} // namespace BundleInfo
} // namespace ravlo
