/*
 * Paints the application's icon, or one handed in, into a fixed square. The paint event keeps a
 * copy scaled to device pixels and draws that copy, so repaints at an unchanged scale cost no
 * rescaling.
 */
#include "BrandMark.h"

#include <base/BundleInfo.h>

#include <QPainter>

#include <cmath>

namespace ravlo::ui {

BrandMark::BrandMark(double size, QWidget *parent) : BrandMark(size, applicationIcon(), parent)
{}

BrandMark::BrandMark(double size, QImage icon, QWidget *parent) : QWidget(parent), size_(size), icon_(std::move(icon))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QString BrandMark::applicationIconPath()
{
    return BundleInfo::bundleFolder() + QStringLiteral("/resources/icons/ravlo.png");
}

const QImage &BrandMark::applicationIcon()
{
    static const QImage icon(applicationIconPath());
    return icon;
}

QSize BrandMark::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    if (icon_.isNull())
        return;
    QPainter painter(this);
    const QTransform &toDevice = painter.deviceTransform();
    const double scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    const int side = std::max(1, int(std::lround(size_ * scale)));
    // Size 32 at a scale of 2 needs 64 pixels a side. Comparing the size alone is enough because
    // icon_ is set only in the constructor; moving to a display with another scale rebuilds the
    // copy.
    if (scaled_.size() != QSize(side, side))
        scaled_ = icon_.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, size_, size_), scaled_);
}

} // namespace ravlo::ui
