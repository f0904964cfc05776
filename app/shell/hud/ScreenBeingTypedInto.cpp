/*
 * Picks a screen from the pointer's position, falling back to the primary screen and then to none,
 * and puts the reason into words with the screen's name and geometry from describe().
 */
#include "ScreenBeingTypedInto.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace ravlo::shell {
namespace {

QString describe(const QScreen *screen)
{
    const QRect g = screen->geometry();
    return QStringLiteral("%1 (%2x%3 at %4,%5)")
        .arg(screen->name().isEmpty() ? QStringLiteral("unnamed") : screen->name())
        .arg(g.width())
        .arg(g.height())
        .arg(g.x())
        .arg(g.y());
}

} // namespace

ScreenChoice screenBeingTypedInto()
{
    const QPoint pointer = QCursor::pos();
    const QString at = QStringLiteral("%1,%2").arg(pointer.x()).arg(pointer.y());
    if (QScreen *under = QGuiApplication::screenAt(pointer))
        return {under, QStringLiteral("the screen under the pointer at %1: %2").arg(at, describe(under))};
    // screenAt() gives null for a point outside each screen, such as a gap in an uneven
    // arrangement of monitors.
    if (QScreen *primary = QGuiApplication::primaryScreen())
        return {primary,
                QStringLiteral("the primary screen, the pointer at %1 being on none: %2").arg(at, describe(primary))};
    return {nullptr, QStringLiteral("no screen")};
}

} // namespace ravlo::shell
