/*
 * Looks the status up in Qt's enum metadata; an undeclared value gives a null string.
 */
#include "Keyring.h"

#include <QMetaEnum>

namespace ravlo {

QString statusName(Keyring::Status status)
{
    return QString::fromLatin1(QMetaEnum::fromType<Keyring::Status>().valueToKey(static_cast<int>(status)));
}

} // namespace ravlo
