#include "Keys.h"

#include "fake/FakeKeys.h"
#include "linux/X11Keys.h"

namespace ravlo {

std::unique_ptr<Keys> createKeys(QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_KEYS_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeKeys>(parent);
    return std::make_unique<X11Keys>(parent);
}

} // namespace ravlo
