#include "FakeFrontApp.h"

#include <QMutexLocker>

namespace ravlo {

void FakeFrontApp::setCurrent(std::optional<FrontApplication> application)
{
    if (application && application->identifier.isEmpty())
        application.reset();
    QMutexLocker lock(&mutex_);
    const bool changed = current_ != application;
    current_ = std::move(application);
    const bool report = changed && watching_;
    lock.unlock();
    if (report)
        emit activeWindowChanged();
}

bool FakeFrontApp::watchActivations()
{
    QMutexLocker lock(&mutex_);
    watching_ = true;
    return true;
}

std::optional<FrontApplication> FakeFrontApp::current()
{
    QMutexLocker lock(&mutex_);
    return current_;
}

} // namespace ravlo
