#include "AuraOrbCanvas.h"

#include "AuraOrb.h"

#include <QPainter>

namespace ravlo::ui {

AuraOrbCanvas::AuraOrbCanvas(AuraOrb *orb, QWidget *parent) : QWidget(parent), orb_(orb)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

void AuraOrbCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The orb's centre in this widget's coordinates (both are children of the same parent).
    orb_->paintOrb(painter, QPointF(orb_->pos() - pos()) + orb_->orbFrame().center());
}

} // namespace ravlo::ui
