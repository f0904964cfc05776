#include "DesktopLauncher.h"

#include <QDesktopServices>

namespace ravlo {

bool DesktopLauncher::open(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace ravlo
