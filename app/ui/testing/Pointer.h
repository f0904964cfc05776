/*
 * Plays pointer actions on a widget by building Qt events and sending them at once, so its
 * handlers have run when a call returns. Events go straight to the widget passed in: no child is
 * looked up under the point. The overloads without a point work out the centre and call the ones
 * that take it.
 */
#pragma once

#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

// The pointer as a user moves it, for tests and the screenshot tool: real Qt events sent to a
// widget, in its own coordinates (the centre when no point is given).
namespace ravlo::ui::testing {

inline void pointerMove(QWidget &widget, QPointF local)
{
    // The local point also serves as the scene position. No button is held, so this is hovering,
    // not a drag.
    QMouseEvent move(QEvent::MouseMove, local, local, widget.mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &move);
}

inline void pointerEnter(QWidget &widget, QPointF local)
{
    QEnterEvent enter(local, local, widget.mapToGlobal(local));
    QCoreApplication::sendEvent(&widget, &enter);
    // A move follows the enter, so a widget that follows the pointer through move events learns
    // the position too.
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
    // Qt reports the buttons held after the event, so on release the left button is no longer
    // among them.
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

inline void mouseUp(QWidget &widget)
{
    mouseUp(widget, QRectF(widget.rect()).center());
}

// Sends only the press and release; a test that needs hover first calls pointerEnter() before it.
inline void click(QWidget &widget, QPointF local)
{
    mouseDown(widget, local);
    mouseUp(widget, local);
}

inline void click(QWidget &widget)
{
    click(widget, QRectF(widget.rect()).center());
}

} // namespace ravlo::ui::testing
