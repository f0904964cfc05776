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

void FakeFrontApp::setActiveWindowFrame(std::optional<ActiveWindowFrame> frame)
{
    QMutexLocker lock(&mutex_);
    frame_ = frame;
}

int FakeFrontApp::framesAsked() const
{
    QMutexLocker lock(&mutex_);
    return framesAsked_;
}

std::optional<ActiveWindowFrame> FakeFrontApp::activeWindowFrame(std::chrono::milliseconds)
{
    QMutexLocker lock(&mutex_);
    ++framesAsked_;
    return frame_;
}

} // namespace ravlo
