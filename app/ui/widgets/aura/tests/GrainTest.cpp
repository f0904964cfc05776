/*
 * Pins the grain texture byte for byte and checks how it is laid over a picture. The texture tests
 * read the shared image as raw RGBA bytes and compare size, hash and greys. The overlay tests draw
 * it on flat colours, where the result can be worked out: mid grey gives back the grain, while
 * black and white stay as they are. A change to the generator fails the hash, and a change to
 * tiling or scale fails the overlay tests.
 */
#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/Grain.h>
#include <ui/widgets/aura/GrainOverlay.h>

#include <QCryptographicHash>
#include <QPainter>

#include <algorithm>

namespace ravlo::ui {
namespace {

using testing::UiTest;

class GrainTest : public UiTest {};

QByteArray grainBytes()
{
    const QImage &image = Grain::image();
    QByteArray bytes;
    // Copied row by row, 4 bytes a pixel, so that any padding at the end of a scan line stays out
    // of the hash.
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), 4 * image.width());
    return bytes;
}

TEST_F(GrainTest, GrainIsTheSameImageOnEveryRun)
{
    const QImage &image = Grain::image();
    ASSERT_EQ(image.format(), QImage::Format_RGBA8888_Premultiplied);
    ASSERT_EQ(image.size(), QSize(160, 160));
    // 160 pixels at a device pixel ratio of 2 make 80 points; the overlay's tile size rests on
    // this.
    EXPECT_EQ(image.deviceIndependentSize(), QSizeF(80, 80)) << "2 × 2 pixels a point";
    EXPECT_EQ(&Grain::image(), &image) << "made once";

    const QByteArray bytes = grainBytes();
    // 160 × 160 × 4 bytes.
    ASSERT_EQ(bytes.size(), 102400);
    EXPECT_EQ(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex(),
              QByteArray("1571057eabc619684bad298d5379145ee26b9348fdc10d067f3f1bfbea0a8584"));
}

TEST_F(GrainTest, GrainPixelsAreOpaqueGreysBelowWhite)
{
    const QByteArray bytes = grainBytes();
    // The first pixel mixes the starting state itself, before any increment: 59 (after one
    // increment it would be 122, the second pixel's grey).
    EXPECT_EQ(uchar(bytes[0]), 59);
    // Byte 4 starts the second pixel, as each pixel takes four bytes in the order red, green,
    // blue, alpha.
    EXPECT_EQ(uchar(bytes[4]), 122);
    int highest = 0;
    for (int i = 0; i < bytes.size(); i += 4) {
        const uchar r = bytes[i], g = bytes[i + 1], b = bytes[i + 2], a = bytes[i + 3];
        ASSERT_TRUE(r == g && g == b && a == 255) << "pixel " << i / 4;
        highest = std::max<int>(highest, r);
    }
    // Together with the next check this puts the brightest grey between 250 and 254.
    EXPECT_LT(highest, 255);
    EXPECT_GE(highest, 250) << "the greys spread over the whole range";
}

// The overlay over a flat mid grey: overlay then gives back (nearly) the grain itself, so the
// picture shows which grain pixels landed where.
QImage overlaidGrey(double opacity, QSize size = {200, 100})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    drawGrainOverlay(painter, QRectF(QPointF(0, 0), size), opacity);
    return image;
}

TEST_F(GrainTest, GrainOverlayTilesTwoPixelsAPointEveryEightyPoints)
{
    const QImage image = overlaidGrey(1.0);
    const QImage &grain = Grain::image();
    int varied = 0;
    // All positions lie inside the first 80 × 80 tile, so adding 80 across stays within the 200
    // wide image.
    for (const QPoint at : {QPoint(0, 0), QPoint(7, 3), QPoint(33, 61), QPoint(79, 79), QPoint(41, 12)}) {
        SCOPED_TRACE(QStringLiteral("point %1, %2").arg(at.x()).arg(at.y()).toStdString());
        // Each point covers the 2 × 2 grain pixels at twice its position.
        int low = 255, high = 0;
        // For point (33, 61) these are the grain pixels (66, 122) to (67, 123).
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const int g = qRed(grain.pixel(2 * at.x() + dx, 2 * at.y() + dy));
                low = std::min(low, g);
                high = std::max(high, g);
            }
        }
        const int shown = qRed(image.pixel(at));
        // Whichever of the four pixels are sampled or averaged, the grey lies within their range.
        // The slack of 3 covers rounding and the base of 128, which is slightly above half of 255
        // and shifts overlay by up to one level.
        EXPECT_GE(shown, low - 3);
        EXPECT_LE(shown, high + 3);
        EXPECT_EQ(image.pixel(at), image.pixel(at + QPoint(80, 0))) << "repeats every 80 points across";
        // The image is 100 high, so only the points at y 0, 3 and 12 have a repeat below them; 61
        // and 79 would land outside.
        if (at.y() + 80 < image.height()) {
            EXPECT_EQ(image.pixel(at), image.pixel(at + QPoint(0, 80))) << "and every 80 points down";
        }
        varied += shown != 128;
    }
    // At least one point must have left the flat 128, or no grain was drawn at all.
    EXPECT_GT(varied, 0);
}

TEST_F(GrainTest, GrainOverlayAtLowOpacityOnlyDustsThePicture)
{
    const QImage faint = overlaidGrey(0.08);
    int largest = 0;
    for (int y = 0; y < faint.height(); ++y)
        for (int x = 0; x < faint.width(); ++x)
            largest = std::max(largest, std::abs(qRed(faint.pixel(x, y)) - 128));
    // The lower bound makes sure the grain still shows; the upper one follows from 0.08 × 128 =
    // 10.2 plus rounding.
    EXPECT_GT(largest, 3);
    EXPECT_LE(largest, 12) << "8 % of the grain's ±127";

    // Overlay keeps black black and white white, whatever the grain.
    for (const QColor flat : {QColor(Qt::black), QColor(Qt::white)}) {
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(flat);
        QPainter painter(&image);
        drawGrainOverlay(painter, QRectF(0, 0, 40, 40), 1.0);
        painter.end();
        EXPECT_TRUE(testing::near(image.pixelColor(13, 17), flat, 1));
    }
}

} // namespace
} // namespace ravlo::ui
