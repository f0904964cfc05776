/*
 * Keeps scripted answers for a test and records what was asked of them. The setters and
 * listWindow() fill the state, the queries read it back, and one non-recursive mutex guards it.
 * activateWindowOf() joins the two: it finds the topmost listed window of the process and passes
 * its application to setCurrent(), which reports the change once activations are watched.
 */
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
    // Released before the signal, since a directly connected slot may call current(), which takes
    // this same mutex.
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

namespace ravlo {

void FakeFrontApp::listWindow(const FrontApplication &application, const QString &title)
{
    QMutexLocker lock(&mutex_);
    listed_.push_back({application, title});
}

void FakeFrontApp::unlistWindows()
{
    QMutexLocker lock(&mutex_);
    listed_.clear();
}

QList<qint64> FakeFrontApp::activationsAsked() const
{
    QMutexLocker lock(&mutex_);
    return activationsAsked_;
}

const FakeFrontApp::Listed *FakeFrontApp::topWindowOf(qint64 pid) const
{
    if (pid <= 0)
        return nullptr;
    for (auto it = listed_.rbegin(); it != listed_.rend(); ++it) {
        if (it->application.pid == pid)
            return &*it;
    }
    return nullptr;
}

std::optional<QString> FakeFrontApp::windowTitleOf(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    const Listed *window = topWindowOf(pid);
    if (!window || window->title.isEmpty())
        return std::nullopt;
    return window->title;
}

bool FakeFrontApp::activateWindowOf(qint64 pid)
{
    QMutexLocker lock(&mutex_);
    // Recorded before the lookup, so refused requests are kept too.
    activationsAsked_.append(pid);
    const Listed *window = topWindowOf(pid);
    if (!window)
        return false;
    // Copied because `window` points into listed_, which another thread may change once the lock
    // is gone; setCurrent() locks the mutex itself.
    const FrontApplication application = window->application;
    lock.unlock();
    setCurrent(application);
    return true;
}

} // namespace ravlo
