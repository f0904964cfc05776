/*
 * Turns two entries of the build's information list into the account service's address and key,
 * judges whether they are usable, and derives request addresses from them.
 */
#include "AccountSettings.h"

#include "base/BundleInfo.h"

namespace ravlo::account {

AccountSettings AccountSettings::fromBundle()
{
    return fromInfo(BundleInfo::info());
}

AccountSettings AccountSettings::fromInfo(const QJsonObject &info)
{
    AccountSettings settings;
    // Strict parsing leaves a malformed address invalid instead of repairing it, so isConfigured()
    // then answers false.
    settings.projectURL = QUrl(info.value(QStringLiteral("RAVLOAccountProjectURL")).toString(), QUrl::StrictMode);
    settings.publishableKey = info.value(QStringLiteral("RAVLOAccountPublishableKey")).toString();
    return settings;
}

bool AccountSettings::isConfigured() const
{
    const QString path = projectURL.path();
    return projectURL.isValid() && projectURL.scheme() == QLatin1String("https") && !projectURL.host().isEmpty() &&
           (path.isEmpty() || path == QLatin1String("/")) && !projectURL.hasQuery() && !projectURL.hasFragment() &&
           projectURL.userInfo().isEmpty() && !publishableKey.isEmpty();
}

QUrl AccountSettings::endpoint(const QString &path, const QString &query) const
{
    QUrl address = projectURL;
    address.setPath(u'/' + path);
    if (!query.isEmpty())
        address.setQuery(query, QUrl::StrictMode);
    return address;
}

} // namespace ravlo::account
