/*
 * Draws a capsule button whose icon and words are centred together as one group. labelWidth()
 * measures that group for both sizeHint() and paintContent(), so the room asked for and the room
 * painted agree. The icon is rescaled only when its size in device pixels changes.
 */
#include "OpenAppButton.h"

#include <ui/widgets/cards/BrandMark.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {
namespace {

// TonalButton's room beside its label.
constexpr double kInset = 14;

} // namespace

OpenAppButton::OpenAppButton(QWidget *parent) : OpenAppButton(ui::BrandMark::applicationIcon(), parent)
{}

OpenAppButton::OpenAppButton(QImage icon, QWidget *parent)
    : ui::TonalButton(QStringLiteral("Open RAVLO"), false, parent), icon_(std::move(icon))
{}

double OpenAppButton::labelWidth() const
{
    const double words = QFontMetricsF(labelFont()).horizontalAdvance(text());
    return icon_.isNull() ? words : kMarkSize + kMarkSpacing + words;
}

QSize OpenAppButton::sizeHint() const
{
    const QMargins m = contentsMargins();
    return {int(std::ceil(labelWidth() + 2 * kInset)) + m.left() + m.right(),
            int(std::ceil(pillHeight())) + m.top() + m.bottom()};
}

void OpenAppButton::paintContent(QPainter &painter)
{
    paintBackground(painter, shape());
    const QRectF box = frame();
    double x = box.center().x() - labelWidth() / 2;
    if (!icon_.isNull()) {
        const QRectF mark(x, box.center().y() - kMarkSize / 2, kMarkSize, kMarkSize);
        const QTransform &toDevice = painter.deviceTransform();
        // The side is in device pixels, so the icon stays sharp on dense screens: a scale of 1.5
        // gives 24 pixels for the 16 points. The two lower bounds keep it at least 1 when the
        // transform's m11 is zero.
        const int side = std::max(1, int(std::lround(kMarkSize * std::max(std::abs(toDevice.m11()), 1e-3))));
        if (scaled_.size() != QSize(side, side))
            scaled_ = icon_.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(mark, scaled_);
        x = mark.right() + kMarkSpacing;
    }
    painter.setFont(labelFont());
    painter.setPen(labelColor());
    const QFontMetricsF metrics(labelFont());
    // When the button is narrower than its hint, x can pass the right inset; the room is then 0
    // instead of negative.
    const QString label = metrics.elidedText(text(), Qt::ElideRight, std::max(box.right() - kInset - x, 0.0));
    painter.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace ravlo::shell
