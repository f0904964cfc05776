/*
 * Shows an application's icon in a fixed square, or a lettered tile in its place. The constructor
 * takes the icon from AppIcons once, and each paint then only tests whether it is null to choose
 * between the pixmap and paintTile(). The tile gets its letter from initial() and its font from
 * initialFont().
 */
#include "AppIcon.h"

#include "AppIcons.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QPainter>
#include <QTextBoundaryFinder>

#include <cmath>

namespace ravlo::ui {

AppIcon::AppIcon(const std::optional<QString> &name, const std::optional<QString> &entryId, double size,
                 QWidget *parent)
    : QWidget(parent), name_(name), entryId_(entryId), size_(size), icon_(AppIcons::icon(name, entryId))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QString AppIcon::initial(const std::optional<QString> &name)
{
    if (!name)
        return QStringLiteral("?");
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, *name);
    // The boundary is counted in UTF-16 units, so a letter with a combining accent is taken whole.
    // An empty name has no next boundary and gives -1, hence an empty result.
    const qsizetype end = graphemes.toNextBoundary();
    return end <= 0 ? QString() : name->left(end).toUpper();
}

QFont AppIcon::initialFont(double size)
{
    return uiFont(0.45 * size, QFont::DemiBold, true);
}

QSize AppIcon::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return QSize(side, side);
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (icon_.isNull()) {
        paintTile(painter);
        return;
    }
    const QTransform &toDevice = painter.deviceTransform();
    // A size of 32 on a 1.5× display asks for 48 pixels, so the icon is rendered at device
    // resolution. The 1.0 below keeps the pixel ratio from being applied twice.
    const double scale = std::max(std::abs(toDevice.m11()), std::abs(toDevice.m22()));
    const int side = std::max(1, int(std::lround(size_ * scale)));
    const QPixmap pixmap = icon_.pixmap(QSize(side, side), 1.0);
    painter.drawPixmap(QRectF(0, 0, size_, size_), pixmap, QRectF(pixmap.rect()));
}

void AppIcon::paintTile(QPainter &painter) const
{
    const QRectF tile = QRectF(0, 0, size_, size_).adjusted(0.06 * size_, 0.06 * size_, -0.06 * size_, -0.06 * size_);
    painter.fillPath(roundedRect(tile, 0.24 * size_), Palette::well.on(this));
    // An empty name leaves the bare tile.
    const QString letter = initial(name_);
    if (letter.isEmpty())
        return;
    painter.setFont(initialFont(size_));
    painter.setPen(Palette::ink2.on(this));
    painter.drawText(QRectF(0, 0, size_, size_), Qt::AlignCenter, letter);
}

} // namespace ravlo::ui
