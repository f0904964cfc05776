/*
 * Paints small images and reads single pixels back to check the blur, the shadows, the gradient
 * and the inside stroke. Each image starts fully transparent, so any opacity found was put there
 * by the code under test. Most checks are limits or tolerances rather than exact colours, because
 * antialiasing and 8-bit rounding shift values a little; exact equality is kept for pictures that
 * must be the same.
 */
#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/testing/UiTest.h>

#include <QPainter>

namespace ravlo::ui {
namespace {

class PaintTest : public testing::UiTest {};

QImage blank(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

TEST_F(PaintTest, BlurSpreadsAndKeepsTheTotal)
{
    QImage dot = blank(41, 41);
    dot.setPixelColor(20, 20, QColor(255, 255, 255, 255));
    QImage spot = blank(41, 41);
    {
        QPainter p(&spot);
        p.fillRect(QRect(15, 15, 11, 11), Qt::white);
    }
    const QImage out = blurred(spot, 3.0);
    long before = 0, after = 0;
    for (int y = 0; y < 41; ++y)
        for (int x = 0; x < 41; ++x) {
            before += qAlpha(spot.pixel(x, y));
            after += qAlpha(out.pixel(x, y));
        }
    // Sigma 3 gives box radii 2, 2 and 3, a reach of 7 pixels. The square covers 15 to 25, so the
    // blur stays within 8 to 32 and loses nothing at the borders; the 2 percent is for rounding.
    EXPECT_NEAR(double(after), double(before), before * 0.02);
    EXPECT_GT(qAlpha(out.pixel(11, 20)), 0);   // spread beyond the edge
    EXPECT_LT(qAlpha(out.pixel(15, 20)), 255); // the edge softened
    EXPECT_EQ(blurred(dot, 0).pixel(20, 20), dot.pixel(20, 20));
    EXPECT_DOUBLE_EQ(blurSigma(12), 6.0);
    EXPECT_DOUBLE_EQ(blurSigma(-1), 0.0);
}

TEST_F(PaintTest, OutsideShadowLeavesTheInsideUntouched)
{
    QImage image = blank(120, 120);
    const QPainterPath shape = roundedRect(QRectF(30, 30, 60, 40), 10);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawOutsideShadow(p, shape, QColor(0, 0, 0, 200), 12, QPointF(0, 6));
    }
    EXPECT_EQ(qAlpha(image.pixel(60, 50)), 0);  // the middle of the shape
    // The lower left corner is rounded about (40, 60) with radius 10, and this pixel lies about 8
    // from that point, so it is still inside.
    EXPECT_EQ(qAlpha(image.pixel(35, 66)), 0);  // inside, near the lower edge the shadow falls to
    // The offset of 6 moves the shadow's lower edge from 70 to 76, and the blur carries it past
    // 80.
    EXPECT_GT(qAlpha(image.pixel(60, 80)), 20); // below the shape
}

TEST_F(PaintTest, AShapeMovedAlongCastsTheSameShadow)
{
    // The second shadow comes from the blurred picture of the first (same shape, moved): it must
    // be the same pixels, moved, and a new colour must not reuse the old picture.
    auto shadowAt = [](QPointF at, const QColor &color) {
        QImage image = blank(160, 120);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawShadow(p, roundedRect(QRectF(at, QSizeF(50, 30)), 8), color, 10, QPointF(0, 4));
        return image;
    };
    const QImage first = shadowAt(QPointF(30, 30), QColor(0, 0, 0, 160));
    const QImage moved = shadowAt(QPointF(70, 50), QColor(0, 0, 0, 160));
    // The shape moved by (40, 20), whole pixels, so shifting the crop by as much must give equal
    // images.
    EXPECT_EQ(moved.copy(40, 20, 120, 100), first.copy(0, 0, 120, 100));
    const QImage red = shadowAt(QPointF(30, 30), QColor(255, 0, 0, 160));
    // The pixel lies within both shadows; the black one has no red in it.
    EXPECT_GT(qRed(red.pixel(55, 50)), qRed(first.pixel(55, 50)));
}

TEST_F(PaintTest, EllipticalGradientReachesItsLastStopAtTheInscribedEllipse)
{
    QImage image = blank(200, 100);
    {
        QPainter p(&image);
        p.fillRect(image.rect(),
                   ellipticalGradient(QRectF(0, 0, 200, 100), {{0.0, QColor(255, 0, 0)}, {0.5, QColor(0, 0, 255)}}));
    }
    EXPECT_TRUE(testing::near(image.pixelColor(100, 50), QColor(255, 0, 0), 6));
    EXPECT_TRUE(testing::near(image.pixelColor(199, 50), QColor(0, 0, 255), 6)); // on the ellipse
    EXPECT_TRUE(testing::near(image.pixelColor(100, 99), QColor(0, 0, 255), 6));
    // The centre is (100, 50) and fraction 1 lies 200 away across, so 50 pixels is fraction 0.25,
    // midway between the stops at 0 and 0.5.
    EXPECT_TRUE(testing::near(image.pixelColor(150, 50), QColor(128, 0, 128), 12)); // half way
}

TEST_F(PaintTest, InsideStrokeStaysWithinTheShape)
{
    const QPainterPath shape = capsule(QRectF(0, 0, 100, 30));
    const QPainterPath ring = insideStroke(shape, 1.0);
    EXPECT_TRUE(shape.boundingRect().contains(ring.boundingRect()));
    EXPECT_FALSE(ring.contains(QPointF(50, 15)));
    // The top edge is straight here and the ring covers y 0 to 1, so 0.5 is in the middle of it.
    EXPECT_TRUE(ring.contains(QPointF(50, 0.5)));
}

} // namespace
} // namespace ravlo::ui
