#pragma once

#include <ui/motion/MotionValue.h>

#include <QObject>

namespace ravlo::shell {

// Calls `atEnd` (while `context` lives) each time a movement of `value` comes to its end: the
// last value a MotionAnimation shows is exactly its target, and it shows it while it still runs.
// A value put in place at once (setNow) is no movement and calls nothing. A spring passing
// through its target on the way could meet it exactly as well, which costs one call more,
// never one less. GUI thread only.
template <typename Function> void atEndOfMovement(ui::MotionValue *value, QObject *context, Function atEnd)
{
    QObject::connect(value, &ui::MotionValue::valueChanged, context, [value, atEnd] {
        if (value->isMoving() && value->value() == value->target())
            atEnd();
    });
}

} // namespace ravlo::shell
