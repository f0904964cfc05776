#include "FakeFrontApp.h"

#include <QMutexLocker>

namespace ravlo {

void FakeFrontApp::setCurrent(std::optional<FrontApplication> application)
{
    QMutexLocker lock(&mutex_);
    current_ = std::move(application);
    if (current_ && current_->identifier.isEmpty())
        current_.reset();
}

std::optional<FrontApplication> FakeFrontApp::current()
{
    QMutexLocker lock(&mutex_);
    return current_;
}

} // namespace ravlo
