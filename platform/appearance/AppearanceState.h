#pragma once

#include "Appearance.h"

namespace ravlo {

// The two values of an appearance, kept by the backends: each setter stores its value and
// signals only when it changes.
class AppearanceState : public Appearance {
    Q_OBJECT
public:
    using Appearance::Appearance;

    bool dark() const override { return dark_; }
    bool reduceMotion() const override { return reduceMotion_; }

protected:
    void setDark(bool dark);
    void setReduceMotion(bool reduce);

private:
    bool dark_ = false;
    bool reduceMotion_ = false;
};

} // namespace ravlo
