#include "SingleInstance.h"

#include "fake/FakeSingleInstance.h"
#include "linux/BusSingleInstance.h"

namespace ravlo {

std::unique_ptr<SingleInstance> createSingleInstance(QStringList windowNames, QObject *parent)
{
    if (qEnvironmentVariable("RAVLO_INSTANCE_BACKEND") == QLatin1String("fake"))
        return std::make_unique<FakeSingleInstance>(std::move(windowNames), parent);
    return std::make_unique<BusSingleInstance>(std::move(windowNames), parent);
}

void handOverCallback(const QString &address)
{
    // The fake finds no running copy: there is nobody to take the address.
    if (qEnvironmentVariable("RAVLO_INSTANCE_BACKEND") == QLatin1String("fake"))
        return;
    handOverCallbackOnBus(address);
}

} // namespace ravlo
