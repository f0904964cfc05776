/*
 * Builds an HTTPS request from the settings and a `ServiceRequest`, then sends it on the calling
 * thread. HTTP error statuses are not judged here: the reply goes back as it came, for
 * `ReplyMapping::object` to sort.
 */
#include "ServiceRequest.h"

#include "base/Log.h"

#include <QJsonDocument>

#include <atomic>

namespace ravlo::account {

bool serviceIsConfigured(const AccountSettings &settings)
{
    if (settings.isConfigured())
        return true;
    static std::atomic_bool reported = false;
    // exchange returns the old value, so even when several threads arrive together only one sees
    // false and logs.
    if (!reported.exchange(true))
        qCWarning(Log::account()) << "the account service is not configured (this build names no https project "
                                     "address or no publishable key): nothing is sent to it";
    return false;
}

AccountResult<net::HttpsReply> sendToService(const AccountSettings &settings, const ServiceRequest &request)
{
    if (!serviceIsConfigured(settings))
        return Failure::of(Failure::Kind::network);
    net::HttpsRequest https;
    https.method = request.method;
    https.url = settings.endpoint(request.path, request.query);
    https.timeout = request.timeout;
    https.largestReplyBytes = 256 * 1024; // the service answers with small JSON objects
    https.headers.push_back({"apikey", settings.publishableKey.toUtf8()});
    if (request.bearer)
        https.headers.push_back({"Authorization", "Bearer " + request.bearer->toUtf8()});
    // An empty object still counts as a body and is sent as {}; `SupabaseSession::post` leaves it
    // unset for GET.
    if (request.json) {
        https.headers.push_back({"Content-Type", "application/json"});
        https.body = QJsonDocument(*request.json).toJson(QJsonDocument::Compact);
    }
    return net::send(https);
}

} // namespace ravlo::account
