#include "GoogleMark.h"

#include "Brightness.h"

#include <base/BundleInfo.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/StyledButton.h>

#include <QFontMetricsF>
#include <QPainter>

namespace ravlo::account {

GoogleMark::GoogleMark(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Google"));
    // A missing or unreadable file leaves the picture null: the letter is drawn instead.
    // Premultiplied once here: a paint then copies it only when it brightens it.
    if (picture_.load(picturePath()))
        picture_.convertTo(QImage::Format_ARGB32_Premultiplied);
}

QString GoogleMark::picturePath()
{
    return BundleInfo::bundleFolder() + QStringLiteral("/resources/GoogleG.png");
}

QColor GoogleMark::letterColor()
{
    return QColor::fromRgbF(0.259f, 0.522f, 0.957f, 1.0f);
}

void GoogleMark::setLook(double brightness, double opacity)
{
    if (brightness == brightness_ && opacity == opacity_)
        return;
    brightness_ = brightness;
    opacity_ = opacity;
    update();
}

void GoogleMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(opacity_);
    const QRectF frame(rect());
    if (showsPicture()) {
        QImage picture = picture_; // shared until a brightening changes it
        ui::adjustBrightness(picture, brightness_);
        QSizeF fitted = QSizeF(picture.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        QRectF box(QPointF(), fitted);
        box.moveCenter(frame.center());
        painter.drawImage(box, picture);
        return;
    }
    // The letter's own outline is centred in the frame (a line box of the font is taller than
    // the frame).
    const QFont font = ui::uiFont(kSize, QFont::Bold);
    const QString letter = QStringLiteral("G");
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(letter);
    painter.setFont(font);
    painter.setPen(brightened(letterColor(), brightness_));
    painter.drawText(frame.center() - ink.center(), letter);
}

} // namespace ravlo::account
