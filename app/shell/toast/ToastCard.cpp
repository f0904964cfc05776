#include "ToastCard.h"

#include <ui/paint/Shapes.h>
#include <ui/widgets/surfaces/GlassSurface.h>

#include <QPainter>

namespace ravlo::shell {

ToastCard::ToastCard(QWidget *parent) : QWidget(parent)
{}

QPainterPath ToastCard::outline() const
{
    return ui::roundedRect(QRectF(rect()), kCornerRadius);
}

void ToastCard::paintEvent(QPaintEvent *)
{
    // The glass's border is drawn with its fills, before the content: nothing on the card comes
    // near its edge (the content sits 8 points in; the orb's halo has faded out by the edge).
    QPainter p(this);
    const ui::GlassSurface glass(outline(), true, false);
    glass.paintBehind(p, this);
    glass.paintOver(p, this);
}

} // namespace ravlo::shell
