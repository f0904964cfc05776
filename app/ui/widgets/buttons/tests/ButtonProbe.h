#pragma once

#include <ui/testing/UiTest.h>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>

// Real pointer events for the button tests, and probes of rendered buttons.
// Each area's probes have a namespace of their own: the test executable links every area, and
// two inline helpers of one name and signature would be one function to the linker.
namespace ravlo::ui::testing::buttons {

inline void pointerMove(QWidget &widget, QPointF local)
{
    QMouseEvent move(QEvent::MouseMove, local, local, widget.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

inline void pointerEnter(QWidget &widget, QPointF local)
{
    QEnterEvent enter(local, local, widget.mapToGlobal(local));
    QCoreApplication::sendEvent(&widget, &enter);
    pointerMove(widget, local);
}

inline void pointerEnter(QWidget &widget)
{
    pointerEnter(widget, QRectF(widget.rect()).center());
}

inline void pointerLeave(QWidget &widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

inline void mouseButton(QWidget &widget, QEvent::Type type, QPointF local)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, local, local, widget.mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

inline void mouseDown(QWidget &widget, QPointF local)
{
    mouseButton(widget, QEvent::MouseButtonPress, local);
}

inline void mouseDown(QWidget &widget)
{
    mouseDown(widget, QRectF(widget.rect()).center());
}

inline void mouseUp(QWidget &widget, QPointF local)
{
    mouseButton(widget, QEvent::MouseButtonRelease, local);
}

// How many pixels of row `y` are at least half opaque: the width of a shape crossing the row.
inline int opaqueRun(const QImage &image, int y)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += qAlpha(image.pixel(x, y)) >= 128 ? 1 : 0;
    return count;
}

// The largest opacity (0–255) within `area`, and the colour of the first pixel that has it.
struct Strongest {
    int alpha = 0;
    QColor color;
};

inline Strongest strongest(const QImage &image, const QRect &area)
{
    Strongest best;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (const int a = qAlpha(image.pixel(x, y)); a > best.alpha)
                best = {a, image.pixelColor(x, y)};
    return best;
}

// The pixel of `area` whose colour lies farthest from `background` (the most inked pixel of a
// label drawn over an opaque fill).
inline QColor farthestFrom(const QImage &image, const QRect &area, const QColor &background)
{
    QColor best = background;
    int bestDistance = -1;
    const QRect box = area.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int d = std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                          std::abs(c.blue() - background.blue());
            if (d > bestDistance) {
                bestDistance = d;
                best = c;
            }
        }
    return best;
}

// The colour without its opacity.
inline QColor opaque(const QColor &color)
{
    return QColor(color.red(), color.green(), color.blue());
}

// `over` at opacity `alpha` composited on opaque `under`.
inline QColor blend(const QColor &under, const QColor &over, double alpha)
{
    auto mix = [alpha](int u, int o) { return int(std::lround(u + (o - u) * alpha)); };
    return QColor(mix(under.red(), over.red()), mix(under.green(), over.green()), mix(under.blue(), over.blue()));
}

} // namespace ravlo::ui::testing::buttons

namespace ravlo::ui::testing {
using namespace buttons;
} // namespace ravlo::ui::testing
