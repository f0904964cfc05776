/*
 * Reads the launch token from the environment; a variable set but empty counts as unset.
 */
#include "SingleInstance.h"

namespace ravlo {

QString activationToken()
{
    for (const char *variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        if (const QString token = qEnvironmentVariable(variable); !token.isEmpty())
            return token;
    }
    return {};
}

} // namespace ravlo
