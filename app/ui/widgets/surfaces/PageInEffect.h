#pragma once

#include "BlurFadeEffect.h"

namespace ravlo::ui {

// The entering half of a page transition: a blur-fade without blur whose content comes in from
// 6 points below when paging forward, or from 6 points above when paging back. Horizontal
// position never changes.
class PageInEffect : public BlurFadeEffect {
    Q_OBJECT
public:
    explicit PageInEffect(bool forward = true, QObject *parent = nullptr);
    PageInEffect(double progress, bool forward, QObject *parent = nullptr);

    bool forward() const { return distance() > 0; }
    void setForward(bool forward);

    static constexpr double kTravel = 6.0; // points
};

} // namespace ravlo::ui
