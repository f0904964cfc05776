#include <ui/tokens/OKLab.h>

#include <gtest/gtest.h>

#include <array>

namespace ravlo::ui {
namespace {

// Components of a colour in 0…1, as the gradient made them.
std::array<double, 3> unit(const QColor &c)
{
    return {c.redF(), c.greenF(), c.blueF()};
}

void expectNear(const QColor &actual, std::uint32_t hex, double tolerance)
{
    const QColor want(int((hex >> 16) & 0xFF), int((hex >> 8) & 0xFF), int(hex & 0xFF));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(unit(actual)[std::size_t(i)], unit(want)[std::size_t(i)], tolerance)
            << "channel " << i << " of " << std::hex << hex;
}

TEST(OKLab, KnownValues)
{
    // White is L = 1 with neutral axes; black is all zero.
    const OKLab::Lab white = OKLab::lab(0xFFFFFF);
    EXPECT_NEAR(white.L, 1.0, 1e-6);
    EXPECT_NEAR(white.a, 0.0, 1e-6);
    EXPECT_NEAR(white.b, 0.0, 1e-6);
    const OKLab::Lab black = OKLab::lab(0x000000);
    EXPECT_DOUBLE_EQ(black.L, 0.0);
    // Pure sRGB red, from the published reference values.
    const OKLab::Lab red = OKLab::lab(0xFF0000);
    EXPECT_NEAR(red.L, 0.627955, 1e-5);
    EXPECT_NEAR(red.a, 0.224863, 1e-5);
    EXPECT_NEAR(red.b, 0.125846, 1e-5);
    // The top byte is ignored.
    EXPECT_DOUBLE_EQ(OKLab::lab(0xAB00FF00).L, OKLab::lab(0x00FF00).L);
}

TEST(OKLab, BrandStopsAreTheStopsAtSegmentStartsAndExactAtTheEnd)
{
    constexpr std::array<std::uint32_t, 4> brand{0xFEAA4C, 0xCF9294, 0x998BC7, 0x5385EC};
    const QList<QColor> colors = OKLab::stops(brand, 8);
    ASSERT_EQ(colors.size(), 25);
    expectNear(colors[0], 0xFEAA4C, 1e-6);
    expectNear(colors[8], 0xCF9294, 1e-6);
    expectNear(colors[16], 0x998BC7, 1e-6);
    EXPECT_EQ(colors[24], QColor(0x53, 0x85, 0xEC)); // exact, not converted

    constexpr std::array<std::uint32_t, 3> deep{0xC2410C, 0x7C3AED, 0x1D4ED8};
    EXPECT_EQ(OKLab::stops(deep, 8).size(), 17);
}

TEST(OKLab, DegenerateInputs)
{
    EXPECT_TRUE(OKLab::stops({}, 8).isEmpty());
    constexpr std::array<std::uint32_t, 1> one{0x123456};
    for (int p : {0, 1, 8}) {
        const QList<QColor> single = OKLab::stops(one, p);
        ASSERT_EQ(single.size(), 1);
        EXPECT_EQ(single[0], QColor(0x12, 0x34, 0x56));
    }
    constexpr std::array<std::uint32_t, 3> three{0xFF0000, 0x00FF00, 0x0000FF};
    const QList<QColor> none = OKLab::stops(three, 0);
    ASSERT_EQ(none.size(), 1);
    EXPECT_EQ(none[0], QColor(0, 0, 255));
}

TEST(OKLab, OutOfGamutComponentsAreClampedNotWrapped)
{
    // Between saturated green and saturated magenta the OKLab line leaves the sRGB gamut.
    constexpr std::array<std::uint32_t, 2> wide{0x00FF00, 0xFF00FF};
    bool clamped = false;
    for (const QColor &c : OKLab::stops(wide, 16)) {
        for (double v : unit(c)) {
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
            clamped = clamped || v == 0.0 || v == 1.0;
        }
    }
    EXPECT_TRUE(clamped);
}

} // namespace
} // namespace ravlo::ui
