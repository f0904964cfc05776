#pragma once

#include "Spring.h"

#include <QEasingCurve>

#include <variant>

namespace ravlo::ui {

// A timing curve: a spring, or an easing over a fixed duration. value() runs from 0 at time 0 to
// exactly 1 at durationSeconds() (a spring may pass 1 on the way).
class Curve {
public:
    Curve(Spring spring); // NOLINT: a spring is a curve
    static Curve easeInOut(double seconds);
    static Curve easeOut(double seconds);
    static Curve easeIn(double seconds);

    double durationSeconds() const;
    double value(double seconds) const;
    const Spring *spring() const { return std::get_if<Spring>(&shape_); }

private:
    struct Eased {
        QEasingCurve easing;
        double seconds = 0;
    };
    explicit Curve(Eased eased) : shape_(std::move(eased)) {}

    std::variant<Spring, Eased> shape_;
};

} // namespace ravlo::ui
