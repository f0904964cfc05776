#pragma once

#include "AccountTypes.h"
#include "Provider.h"

#include "clock/Clock.h"
#include "services/net/Https.h"

#include <QJsonObject>
#include <QUrl>

#include <optional>
#include <vector>

// How the account service's answers become results: pure functions over the bytes of a reply,
// safe on any thread. They read only the members named here; nothing else of a reply counts.
namespace ravlo::account::ReplyMapping {

// The lifetime of an access token when the service names none.
inline constexpr std::chrono::seconds kDefaultLifetime{3600};

// One reply of the service, first rule that applies: no HTTP reply (a transport failure):
// `network`; a status below 100: `server` 0; 200-299: the body's JSON object, anything else
// `malformed`; 401: `unauthorized` (the body is not read); 400 or 422 with a JSON object whose
// "error_code" is a non-empty text: `auth` with it; any other status: `server` with it.
AccountResult<QJsonObject> object(const net::HttpsReply &reply);

// A user object: "id" a text (else `malformed`), and "email" when it is a text (else empty).
AccountResult<SignedInUser> user(const QJsonObject &userObject);

// A session reply: what a sign-in, a refresh, a recovery check or an adopted callback leaves.
struct Session {
    QString accessToken;
    QString refreshToken;
    SignedInUser user;
    Clock::Duration lifetime{kDefaultLifetime};
};

// The session in `reply`: "access_token" and "refresh_token" texts, "user" an object with an
// "id" text (`malformed` for the first that is not), and "expires_in" seconds when it is a
// number (else the default lifetime).
AccountResult<Session> session(const QJsonObject &reply);

// A lifetime in seconds as a duration of the clock, held within ±10^9 s so that no reply can
// overflow the clock's arithmetic; none gives the default lifetime.
Clock::Duration lifetimeOf(std::optional<double> seconds);

// The "expires_in" of a browser callback: a decimal number that the whole text spells, finite;
// none for anything else (blanks around it included).
std::optional<double> callbackLifetime(const QString &text);

// What creating an account answered: a session (the reply has "access_token", whatever its
// value), an address that already has an account ("identities" an empty array), or an address
// to confirm (anything else).
enum class SignUpReply { session, addressTaken, needsConfirmation };
SignUpReply signUp(const QJsonObject &reply);

// The providers the service offers, from its settings reply: status 200 with a JSON object
// whose "external" is an object gives those of "apple" and "google" that are true, in that
// order (perhaps none); none for every other reply.
std::optional<std::vector<Provider>> enabledProviders(const net::HttpsReply &reply);

// The enterprise feed's address: "url" a text that forms an absolute address; else `malformed`.
AccountResult<QUrl> feedURL(const QJsonObject &reply);

} // namespace ravlo::account::ReplyMapping
