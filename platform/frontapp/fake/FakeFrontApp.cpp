#include "FakeFrontApp.h"

#include <QMutexLocker>

namespace ravlo {

void FakeFrontApp::setCurrent(std::optional<FrontApplication> application)
{
    QMutexLocker lock(&mutex_);
    current_ = std::move(application);
}

std::optional<FrontApplication> FakeFrontApp::current()
{
    QMutexLocker lock(&mutex_);
    return current_;
}

} // namespace ravlo
