/*
 * Turns a failed request into words for the user: writer and decoder texts are fitted into a
 * sentence, client texts pass unchanged.
 */
#include "RequestError.h"

namespace ravlo {

QString RequestError::userText() const
{
    switch (kind_) {
    case Kind::writer:
        return QStringLiteral("The request to the engine could not be written: %1.").arg(text_);
    case Kind::decoding:
        return QStringLiteral("The engine's reply could not be read: %1.").arg(text_);
    case Kind::client:
        break;
    }
    return text_;
}

} // namespace ravlo
