#include "Log.h"

namespace ravlo::Log {

// Function-local statics: each category is made once, on first use, safely across threads.
const QLoggingCategory &app()
{
    static const QLoggingCategory category("app");
    return category;
}

const QLoggingCategory &injection()
{
    static const QLoggingCategory category("injection");
    return category;
}

const QLoggingCategory &account()
{
    static const QLoggingCategory category("account");
    return category;
}

const QLoggingCategory &telemetry()
{
    static const QLoggingCategory category("telemetry");
    return category;
}

} // namespace ravlo::Log
