/*
 * Gives each failure kind a fixed text; status and code are left out of it.
 */
#include "Failure.h"

namespace ravlo::account {

QString Failure::name() const
{
    switch (kind) {
    case Kind::server:
        return QStringLiteral("server");
    case Kind::auth:
        return QStringLiteral("auth");
    case Kind::cancelled:
        return QStringLiteral("cancelled");
    case Kind::network:
        return QStringLiteral("network");
    case Kind::notSignedIn:
        return QStringLiteral("notSignedIn");
    case Kind::unauthorized:
        return QStringLiteral("unauthorized");
    case Kind::malformed:
        return QStringLiteral("malformed");
    case Kind::timedOut:
        return QStringLiteral("timedOut");
    }
    // Reached only when `kind` holds a value outside the enumerators; a kind added without a case
    // would also read as "network".
    return QStringLiteral("network");
}

} // namespace ravlo::account
