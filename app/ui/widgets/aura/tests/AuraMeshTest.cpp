#include <ui/testing/UiTest.h>
#include <ui/widgets/aura/AuraMesh.h>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {
namespace {

using testing::near;

// One moving coordinate as the field defines it: the swing in double, rounded to float, then
// centred.
float moving(double a, double omega, double phase, double tau)
{
    return 0.5f + float(a * std::sin(omega * tau + phase));
}

TEST(AuraMesh, PointsAtAFixedTimeFollowTheirWaves)
{
    for (const double energy : {0.0, 0.4, 1.0}) {
        for (const double tau : {0.0, 3.25, 1234.5, 7.8e8}) {
            SCOPED_TRACE(QStringLiteral("energy %1, tau %2").arg(energy).arg(tau).toStdString());
            const double a = 0.1 + 0.12 * energy;
            const AuraMesh::Points p = AuraMesh::points(tau, energy);
            const AuraMesh::Point expected[9] = {
                {0, 0},
                {moving(a, 0.31, 0.0, tau), 0},
                {1, 0},
                {0, moving(a, 0.27, 1.3, tau)},
                {moving(a, 0.23, 2.1, tau), moving(a, 0.29, 3.7, tau)},
                {1, moving(a, 0.21, 4.4, tau)},
                {0, 1},
                {moving(a, 0.33, 5.2, tau), 1},
                {1, 1},
            };
            for (int k = 0; k < 9; ++k) {
                EXPECT_EQ(p[k].x, expected[k].x) << "point " << k + 1;
                EXPECT_EQ(p[k].y, expected[k].y) << "point " << k + 1;
            }
        }
    }
}

TEST(AuraMesh, PointsSwingNoFurtherThanTheEnergyAllows)
{
    for (const auto &[energy, bound] : {std::pair(0.0, 0.1), std::pair(1.0, 0.22)}) {
        double widest = 0;
        for (double tau = 0; tau < 400; tau += 0.05) {
            const AuraMesh::Points p = AuraMesh::points(tau, energy);
            for (const int k : {1, 4, 7})
                widest = std::max(widest, std::abs(double(p[k].x) - 0.5));
            for (const int k : {3, 4, 5})
                widest = std::max(widest, std::abs(double(p[k].y) - 0.5));
        }
        EXPECT_LE(widest, bound + 1e-6) << "energy " << energy;
        EXPECT_GT(widest, bound - 0.002) << "energy " << energy << " swings all the way";
    }
}

QColor pixelAt(const QImage &image, AuraMesh::Point p)
{
    const int x = std::clamp(int(p.x * image.width()), 0, image.width() - 1);
    const int y = std::clamp(int(p.y * image.height()), 0, image.height() - 1);
    return image.pixelColor(x, y);
}

TEST(AuraMesh, ThePictureHasEachMoodColourAtItsPoint)
{
    for (const AuraMood mood : kAllAuraMoods) {
        SCOPED_TRACE(auraMoodName(mood));
        const double tau = 17.0;
        const QImage image = AuraMesh::picture(QSize(360, 200), mood, tau, 0.5);
        const QList<QColor> colors = auraColors(mood);
        const AuraMesh::Points p = AuraMesh::points(tau, 0.5);
        for (int k = 0; k < 9; ++k)
            EXPECT_TRUE(near(pixelAt(image, p[k]), colors[k], 6))
                << "point " << k + 1 << ": " << pixelAt(image, p[k]).name().toStdString() << " for "
                << colors[k].name().toStdString();
    }
}

// The largest difference of any channel between neighbouring pixels along rows and columns.
int steepestStep(const QImage &image)
{
    int steepest = 0;
    for (int y = 0; y + 1 < image.height(); ++y) {
        for (int x = 0; x + 1 < image.width(); ++x) {
            const QRgb c = image.pixel(x, y), right = image.pixel(x + 1, y), down = image.pixel(x, y + 1);
            for (const QRgb n : {right, down})
                steepest = std::max({steepest, std::abs(qRed(c) - qRed(n)), std::abs(qGreen(c) - qGreen(n)),
                                     std::abs(qBlue(c) - qBlue(n))});
        }
    }
    return steepest;
}

TEST(AuraMesh, ThePictureIsOpaqueAndBlendsWithoutSteps)
{
    // Calm runs from a deep indigo to orange across its points: at full size the colour still
    // changes by only a few levels from one pixel to the next, and every pixel is drawn.
    const QImage image = AuraMesh::picture(QSize(360, 200), AuraMood::Calm, 5.0, 1.0);
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            ASSERT_EQ(qAlpha(image.pixel(x, y)), 255);
    EXPECT_LE(steepestStep(image), 6);
}

AuraMesh::Points evenGrid()
{
    AuraMesh::Points grid;
    for (int k = 0; k < 9; ++k)
        grid[k] = {0.5f * float(k % 3), 0.5f * float(k / 3)};
    return grid;
}

TEST(AuraMesh, ColoursBlendInOKLab)
{
    QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);

    // One colour everywhere comes back as that colour in every pixel.
    AuraMesh::Colors same;
    same.fill(OKLab::lab(0x4F8CFF));
    AuraMesh::render(image, evenGrid(), same);
    EXPECT_TRUE(near(image.pixelColor(0, 0), QColor(0x4F8CFF), 1));
    EXPECT_TRUE(near(image.pixelColor(137, 29), QColor(0x4F8CFF), 1));

    // Columns black, black, white on an even grid: half way between the middle and the right
    // column (x = 0.75) the curve through the lightnesses 0, 0, 1 gives L = 0.4375, a grey of
    // sRGB 82. A blend of the sRGB values would give 112 there.
    AuraMesh::Colors columns;
    for (int k = 0; k < 9; ++k)
        columns[k] = OKLab::lab(k % 3 == 2 ? 0xFFFFFF : 0x000000);
    AuraMesh::render(image, evenGrid(), columns);
    const QColor middle = image.pixelColor(150, 20);
    EXPECT_TRUE(near(middle, QColor(82, 82, 82), 3)) << middle.name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(0, 20), Qt::black, 1));
    EXPECT_TRUE(near(image.pixelColor(199, 20), Qt::white, 2));
}

} // namespace
} // namespace ravlo::ui
