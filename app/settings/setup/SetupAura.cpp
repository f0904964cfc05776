/*
 * Paints the aura field, then a veil of the ground colour over it.
 */
#include "SetupAura.h"

#include <QLinearGradient>
#include <QPainter>

namespace ravlo::settings {

QColor SetupAura::ground()
{
    return QColor(11, 11, 14);
}

SetupAura::SetupAura(QWidget *parent) : ui::AuraField(parent)
{
    setEnergy(0);
    setSpeed(0.55);
    setGrain(true);
    setFrameRate(30);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SetupAura::paintEvent(QPaintEvent *event)
{
    ui::AuraField::paintEvent(event);
    QPainter painter(this);
    QLinearGradient veil(0, 0, 0, height());
    QColor colour = ground();
    // One colour is reused with falling alpha. Between stops it blends: at 0.3 of the height the
    // alpha is about 0.575, halfway from 1 to 0.15.
    veil.setColorAt(0.0, colour);
    colour.setAlphaF(0.15f);
    veil.setColorAt(0.6, colour);
    colour.setAlphaF(0.0f);
    veil.setColorAt(1.0, colour);
    painter.fillRect(rect(), veil);
}

} // namespace ravlo::settings
