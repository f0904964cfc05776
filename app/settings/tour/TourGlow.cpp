/*
 * Paints the aura through the base class, then covers it with a vertical gradient of the tour's
 * ground whose alpha falls from 1 at the top to 0 at the bottom.
 */
#include "TourGlow.h"

#include "TourView.h"

#include <QLinearGradient>
#include <QPainter>

namespace ravlo::settings {

TourGlow::TourGlow(QWidget *parent) : ui::AuraField(parent)
{
    setEnergy(0);
    setSpeed(0.55);
    setGrain(true);
    setFrameRate(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void TourGlow::paintEvent(QPaintEvent *event)
{
    ui::AuraField::paintEvent(event);
    QColor ground = TourView::kGround.color();
    QLinearGradient veil(0, 0, 0, height());
    veil.setColorAt(0.0, ground);
    ground.setAlphaF(0.15f);
    veil.setColorAt(0.6, ground);
    // setColorAt() copies the colour, so one variable serves all three stops.
    ground.setAlphaF(0.0f);
    veil.setColorAt(1.0, ground);
    QPainter painter(this);
    painter.fillRect(rect(), veil);
}

} // namespace ravlo::settings
