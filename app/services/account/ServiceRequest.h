#pragma once

#include "AccountSettings.h"
#include "AccountTypes.h"

#include "services/net/Https.h"

#include <QJsonObject>

#include <chrono>
#include <optional>

namespace ravlo::account {

// One request to the account service: the endpoint's path ("auth/v1/token") and query, the
// bearer token when it carries one, and the JSON body when it has one (sent with its content
// type). Every request carries the header "apikey" with the publishable key, never in the
// "Authorization" header.
struct ServiceRequest {
    QByteArray method = "POST";
    QString path;
    QString query;
    std::optional<QString> bearer;
    std::optional<QJsonObject> json;
    std::chrono::milliseconds timeout{30000};
};

// Whether requests may be sent to the service of `settings` (AccountSettings::isConfigured);
// the first time in the process that one may not, it says so in the log.
bool serviceIsConfigured(const AccountSettings &settings);

// Sends `request` to the service of `settings` and waits for its reply (blocking: on a worker
// thread). A build whose service is not configured sends nothing and ends with `network`; the
// first time in the process it says so in the log.
AccountResult<net::HttpsReply> sendToService(const AccountSettings &settings, const ServiceRequest &request);

} // namespace ravlo::account
