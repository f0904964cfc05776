#pragma once

#include <ui/widgets/aura/AuraField.h>

namespace ravlo::settings {

// The setup window's background at its bottom edge: the aura field (energy 0, speed 0.55,
// grain, 30 frames a second) under a top-to-bottom veil of the window's ground #0B0B0E, opaque
// at the top, at 15 % at 0.6 of the height and clear at the bottom, so the field rises out of
// the ground.
class SetupAura : public ui::AuraField {
    Q_OBJECT
public:
    // The window's ground colour, sRGB 11, 11, 14.
    static QColor ground();

    explicit SetupAura(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::settings
