// Draws the application's icon: a rounded square filled with the brand gradient, lit from the
// top, carrying a white "RV" monogram drawn with round strokes. Everything is a path, so the
// picture does not depend on the fonts of the machine that builds it.
//
//   ravlo-draw-icon OUT.png [SIZE]     SIZE in pixels, 256 by default
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Theme.h>

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>
#include <QTextStream>

#include <cstdlib>

namespace {

using namespace ravlo::ui;

// The monogram on a 100 × 100 grid (the tile's own square), as one stroked centre line.
QPainterPath monogram()
{
    QPainterPath path;
    // R: the stem, the bowl and the leg.
    path.moveTo(22, 71);
    path.lineTo(22, 29);
    path.lineTo(37, 29);
    path.arcTo(QRectF(26, 29, 22, 21), 90, -180);
    path.lineTo(22, 50);
    path.moveTo(36, 50);
    path.lineTo(47, 71);
    // V.
    path.moveTo(56, 29);
    path.lineTo(67, 71);
    path.lineTo(78, 29);
    return path;
}

QImage drawIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 256.0, side / 256.0);

    const QRectF tileRect(14, 10, 228, 228);
    const QPainterPath tile = roundedRect(tileRect, 0.225 * tileRect.width());
    drawShadow(painter, tile, QColor(0, 0, 0, 70), 10, QPointF(0, 4));
    painter.fillPath(tile, Theme::brand(tileRect));

    // Light from above: white fading out over the top half.
    QLinearGradient sheen(tileRect.topLeft(), QPointF(tileRect.left(), tileRect.center().y()));
    sheen.setColorAt(0, QColor(255, 255, 255, 60));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    painter.fillPath(tile, sheen);

    painter.save();
    painter.translate(tileRect.topLeft());
    painter.scale(tileRect.width() / 100.0, tileRect.height() / 100.0);
    QPainterPathStroker stroker;
    stroker.setWidth(9);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    const QPainterPath letters = stroker.createStroke(monogram()).simplified();
    drawShadow(painter, letters, QColor(40, 20, 80, 60), 3, QPointF(0, 1.2));
    painter.fillPath(letters, Qt::white);
    painter.restore();

    // A thin light rim keeps the edge clean on dark panels.
    painter.fillPath(insideStroke(tile, 1.5), QColor(255, 255, 255, 40));
    painter.end();
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    bool ok = true;
    const int side = args.size() > 1 ? args[1].toInt(&ok) : 256;
    if (args.isEmpty() || args.size() > 2 || !ok || side < 16 || side > 4096) {
        err << "usage: ravlo-draw-icon OUT.png [SIZE 16..4096]\n";
        return 2;
    }
    if (!drawIcon(side).save(args[0], "PNG")) {
        err << "ravlo-draw-icon: cannot write " << args[0] << "\n";
        return 1;
    }
    return 0;
}
