/*
 * Paints a panel's fills in two passes around its content, both within the same path. Each pass
 * asks isDark() as it paints, so a change of appearance needs no more than a repaint, and each
 * restores the painter's state for the content.
 */
#include "GlassSurface.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>

#include <QLinearGradient>
#include <QPainter>

namespace ravlo::ui {

GlassSurface::GlassSurface(QPainterPath shape, bool night, bool interactive)
    : shape_(std::move(shape)), night_(night), interactive_(interactive)
{}

bool GlassSurface::isDark(const QWidget *drawer) const
{
    return night_ || ThemeMode::isDark(drawer);
}

void GlassSurface::paintBehind(QPainter &painter, const QWidget *drawer) const
{
    const bool dark = isDark(drawer);
    QColor solid = night_ ? Palette::night.on(drawer) : dark ? rgb(0x18181B) : rgb(0xFFFFFF);
    // Night is tested first because dark is true for it as well: it gets 0.9, not the 0.94 of
    // plain dark.
    solid.setAlphaF(night_ ? 0.9f : dark ? 0.94f : 0.86f);

    const QRectF bounds = shape_.boundingRect();
    QLinearGradient sheen(QPointF(bounds.center().x(), bounds.top()), bounds.center());
    sheen.setColorAt(0, rgb(0xFFFFFF, dark ? 0.06 : 0.55));
    // Past its end the gradient keeps this transparent colour, so the lower half gets no sheen.
    sheen.setColorAt(1, rgb(0xFFFFFF, 0.0));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(shape_, solid);
    painter.fillPath(shape_, sheen);
    painter.restore();
}

void GlassSurface::paintOver(QPainter &painter, const QWidget *drawer) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(insideStroke(shape_, kBorderWidth), rgb(0xFFFFFF, isDark(drawer) ? 0.08 : 0.7));
    painter.restore();
}

} // namespace ravlo::ui
