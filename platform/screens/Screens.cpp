/*
 * Derives display identifiers from names alone; two names can collide.
 */
#include "Screens.h"

namespace ravlo {

std::optional<quint32> Screens::displayIdOf(const QString &name)
{
    if (name.isEmpty())
        return std::nullopt;
    quint32 hash = 2166136261u;
    for (const char byte : name.toUtf8()) {
        // Without quint8, a non-ASCII byte would sign-extend where char is signed.
        hash ^= quint32(quint8(byte));
        hash *= 16777619u;
    }
    return hash;
}

} // namespace ravlo
