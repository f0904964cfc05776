#include "FakeLauncher.h"

namespace ravlo {

bool FakeLauncher::open(const QUrl &url)
{
    if (url.isEmpty() || !url.isValid())
        return false;
    opened_.append(url);
    return !refuses_;
}

} // namespace ravlo
