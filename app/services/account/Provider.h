#pragma once

#include <QString>

#include <array>
#include <optional>

namespace ravlo::account {

// The identity providers the account service signs in with through the browser. Their text
// values ("apple", "google") are what the authorize address, the sign-in trace and the analytics
// properties carry.
enum class Provider { apple, google };

// Every provider, in the order the sign-in view offers them.
inline constexpr std::array<Provider, 2> kAllProviders{Provider::apple, Provider::google};

// "apple" or "google".
QString textOf(Provider provider);
// The provider whose text value is `text` exactly; none for any other text.
std::optional<Provider> providerFrom(const QString &text);

} // namespace ravlo::account
