#pragma once

#include <ui/widgets/aura/AuraField.h>

namespace ravlo::settings {

// The glow along the bottom of the welcome tour: an aura field (energy 0, speed 0.55, grain, 30
// frames a second) under a veil of the tour's ground #0B0B0E that is opaque at the top, at
// opacity 0.15 at 60 % of the height and gone at the bottom, so the aura rises from the window's
// bottom edge and fades out upwards. Decorative: no mouse, no focus.
class TourGlow : public ui::AuraField {
    Q_OBJECT
public:
    static constexpr double kHeight = 176.4;

    explicit TourGlow(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::settings
