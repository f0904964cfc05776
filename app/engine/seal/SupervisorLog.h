#pragma once

#include <QLoggingCategory>

namespace ravlo {

// The system log category of the engine host's messages: the application's "app" category
// (the engine library cannot use app/core's Log.h, which sits above it). Safe from any thread.
inline const QLoggingCategory &supervisorLog()
{
    static const QLoggingCategory category("app");
    return category;
}

} // namespace ravlo
