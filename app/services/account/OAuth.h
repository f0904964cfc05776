#pragma once

#include "Provider.h"

#include <QString>
#include <QUrl>

#include <map>
#include <optional>

// The pieces of the browser sign-in with PKCE (RFC 7636) that hold no state: the code verifier
// and its challenge, the random state value, the authorize address, and the values of the
// callback address the account service redirects to. Pure functions, safe from any thread.
// None of them logs: the verifier, the state and the callback's values are secrets of one
// sign-in.
namespace ravlo::account::oauth {

// The scheme the desktop hands to RAVLO, and the address the service redirects to.
inline constexpr char kScheme[] = "ravlo";
inline constexpr char kRedirect[] = "ravlo://auth-callback";

// A fresh code verifier: 64 random bytes from OpenSSL's generator in base64url without padding,
// 86 characters of A-Z, a-z, 0-9, "-" and "_". None when the generator reports a failure: a
// sign-in must not go on without one.
std::optional<QString> makeVerifier();

// The code challenge of `verifier`: the SHA-256 digest of its UTF-8 bytes in base64url without
// padding, 43 characters.
QString challenge(const QString &verifier);

// A fresh value for the authorize address's "state" item (32 random bytes, base64url, 43
// characters), which the callback must bring back for the sign-in to count it. None when the
// generator reports a failure.
std::optional<QString> makeState();

// The authorize address: `project` with the path "auth/v1/authorize" appended and a query of
// exactly these items, in this order: provider, redirect_to (kRedirect, unencoded),
// code_challenge, code_challenge_method ("s256"), state. An invalid QUrl when `project` is not
// a valid absolute address.
QUrl authorizeURL(const QUrl &project, Provider provider, const QString &challenge, const QString &state);

// The values a callback address carries, by name: the query's items (percent-decoded; an item
// without "=" is skipped; of two items of one name the later wins), then the fragment's items
// read as a query, each added only when its name is not there yet (the query wins over the
// fragment; within the fragment the earlier wins). An empty map for an address that does not
// parse.
std::map<QString, QString> callbackValues(const QString &address);

} // namespace ravlo::account::oauth
