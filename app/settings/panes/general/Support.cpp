#include "Support.h"

#include <base/Log.h>
#include <base/Telemetry.h>
#include <launcher/Launcher.h>

#include <QJsonValue>
#include <QSysInfo>

namespace ravlo::settings::Support {
namespace {

QString textOr(const QJsonObject &info, const char *key, const QString &fallback)
{
    const QJsonValue value = info.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

} // namespace

std::optional<QString> address(const QJsonObject &info)
{
    const QString address = textOr(info, "RAVLOSupportAddress", {}).trimmed();
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

void open(Launcher &launcher, Telemetry &telemetry, const QJsonObject &info)
{
    const QString version = textOr(info, "CFBundleShortVersionString", QStringLiteral("dev"));
    const QString build = textOr(info, "CFBundleVersion", QStringLiteral("0"));
    if (const std::optional<QString> to = address(info)) {
        if (const std::optional<QUrl> url =
                mailUrl(*to, QStringLiteral("RAVLO support"), body(version, build, QSysInfo::prettyProductName())))
            launcher.open(*url);
    } else {
        // A build made without a support address has nowhere to write to: say so rather than
        // do nothing.
        qCWarning(Log::app) << "RAVLO: this build has no support address (RAVLO_SUPPORT_ADDRESS); no mail opened";
    }
    telemetry.capture(QStringLiteral("support_opened"), {});
}

QString body(const QString &version, const QString &build, const QString &system)
{
    return QStringLiteral("\n\n\u2014\nRAVLO ") + version + QStringLiteral(" (") + build + QStringLiteral("), Linux ") +
           system;
}

std::optional<QUrl> mailUrl(const QString &address, const QString &subject, const QString &body)
{
    if (address.isEmpty())
        return std::nullopt;
    // Built from encoded parts rather than with QUrlQuery, which leaves "+" (read as a space by
    // some mail programs) and other delimiters of a query as they are.
    const QByteArray encoded = "mailto:" + QUrl::toPercentEncoding(address, "@") +
                               "?subject=" + QUrl::toPercentEncoding(subject) +
                               "&body=" + QUrl::toPercentEncoding(body);
    const QUrl url = QUrl::fromEncoded(encoded, QUrl::StrictMode);
    return url.isValid() ? std::optional(url) : std::nullopt;
}

} // namespace ravlo::settings::Support
