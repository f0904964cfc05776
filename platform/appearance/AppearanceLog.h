#pragma once

#include <QLoggingCategory>

namespace ravlo {

// The appearance layer's log lines, in the application's "app" category.
Q_DECLARE_LOGGING_CATEGORY(appearanceLog)

} // namespace ravlo
