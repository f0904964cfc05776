#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace ravlo::account {

// Where the account service of this build lives: the project's base address and its
// publishable key, build settings of resources/info.json ("RAVLOAccountProjectURL",
// "RAVLOAccountPublishableKey"), empty by default. The key is sent as the "apikey" header of
// every request and is not a secret of the user.
struct AccountSettings {
    QUrl projectURL;
    QString publishableKey;

    // The settings of the running build, read from its information list.
    static AccountSettings fromBundle();
    // The settings an information list names (missing keys read as empty).
    static AccountSettings fromInfo(const QJsonObject &info);

    // Whether requests may be sent: an https address with a host and no path (nor query,
    // fragment or user information), and a key that is not empty. An unconfigured build sends
    // nothing.
    bool isConfigured() const;

    // The endpoint `path` ("auth/v1/token") of the project, with `query` ("grant_type=password")
    // when it is not empty.
    QUrl endpoint(const QString &path, const QString &query = {}) const;
};

} // namespace ravlo::account
