#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace ravlo {
class Launcher;
class Telemetry;
} // namespace ravlo

namespace ravlo::settings {

// The support e-mail: a new message to the support address in the user's mail application, with
// the subject "RAVLO support" and a body that starts with two empty lines (where the user writes)
// followed by a line with an em dash and the line "RAVLO <version> (<build>), Linux <system>".
//
// The address, the version and the build come from the bundle's information list
// (BundleInfo::info()): "RAVLOSupportAddress" (a build setting), "CFBundleShortVersionString"
// ("dev" when it is not text) and "CFBundleVersion" ("0" when it is not text). GUI thread only.
namespace Support {

// The support address: the information list's value when it is text other than blanks (trimmed),
// else none.
std::optional<QString> address(const QJsonObject &info);

// Opens the mail through `launcher` (nothing opens when there is no address) and reports
// "support_opened", without properties, through `telemetry` in either case.
void open(Launcher &launcher, Telemetry &telemetry, const QJsonObject &info);

// The body of the message for a version, a build and the system's name
// (QSysInfo::prettyProductName()).
QString body(const QString &version, const QString &build, const QString &system);

// The mailto address with the subject and the body as query items, every character of them
// outside letters, digits and "-._~" percent-encoded as UTF-8 (a space is "%20", never "+");
// none for an empty address.
std::optional<QUrl> mailUrl(const QString &address, const QString &subject, const QString &body);

} // namespace Support
} // namespace ravlo::settings
