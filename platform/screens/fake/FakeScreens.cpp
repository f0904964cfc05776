/*
 * Holds scripted answers about displays, the pointer and drawn windows. The mutex guards only the
 * per-window answers and their call counter; the screen list and the pointer are read and written
 * without it, so they belong to one thread.
 */
#include "FakeScreens.h"

#include <QMutexLocker>

namespace ravlo {

void FakeScreens::setScreens(QList<DisplayScreen> screens)
{
    for (DisplayScreen &screen : screens) {
        if (!screen.id)
            screen.id = displayIdOf(screen.name);
        if (screen.available.isEmpty())
            screen.available = screen.geometry;
    }
    // Compared after the defaults are filled in, so giving the same list again without ids is
    // still no change.
    if (screens == screens_)
        return;
    screens_ = std::move(screens);
    emit screensChanged();
}

DisplayScreen FakeScreens::screen(const QString &name, QRect geometry, QRect available)
{
    return {name, geometry, available.isEmpty() ? geometry : available, displayIdOf(name)};
}

void FakeScreens::setPointer(QPoint pointer)
{
    pointer_ = pointer;
}

void FakeScreens::setDraws(quint64 window, bool draws)
{
    QMutexLocker lock(&mutex_);
    draws_.insert(window, draws);
}

int FakeScreens::drawsAsked() const
{
    QMutexLocker lock(&mutex_);
    return drawsAsked_;
}

QList<DisplayScreen> FakeScreens::screens() const
{
    return screens_;
}

QPoint FakeScreens::pointer() const
{
    return pointer_;
}

bool FakeScreens::windowServerDraws(quint64 window, std::chrono::milliseconds)
{
    QMutexLocker lock(&mutex_);
    // Questions about window 0 are counted as well.
    ++drawsAsked_;
    if (window == 0)
        return false;
    return draws_.value(window, true);
}

} // namespace ravlo
