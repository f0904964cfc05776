/*
 * Converts providers to their text and back, with textOf() as the single source for both
 * directions.
 */
#include "Provider.h"

namespace ravlo::account {

QString textOf(Provider provider)
{
    switch (provider) {
    case Provider::apple:
        return QStringLiteral("apple");
    case Provider::google:
        return QStringLiteral("google");
    }
    return {};
}

std::optional<Provider> providerFrom(const QString &text)
{
    // A provider left out of kAllProviders would never be found here.
    for (const Provider provider : kAllProviders) {
        if (textOf(provider) == text)
            return provider;
    }
    return std::nullopt;
}

} // namespace ravlo::account
