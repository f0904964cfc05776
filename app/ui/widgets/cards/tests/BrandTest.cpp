/*
 * Checks the fonts, layout and colours of the brand's wordmark, the scaling of its mark and the
 * look of its icon file. The widgets get no layout here, so the wordmarks are resized to their own
 * size hint before they are rendered. The pixels are then searched for ink, in areas derived from
 * font metrics or from the ink itself, and compared with the palette and the theme.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/widgets/cards/BrandMark.h>
#include <ui/widgets/cards/BrandWordmark.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>

namespace ravlo::ui {
namespace {

class BrandTest : public testing::UiTest {};

// The size of `font` in design points (one point is one pixel at the tests' 96 dpi).
double designSize(const QFont &font)
{
    // A font point is 1/72 of an inch, so at 96 dpi a font of 9 points gives 12.
    return font.pointSizeF() * 96.0 / 72.0;
}

// At 30 neither minimum applies: 0.46 × 30 = 13.8 and 0.08 × 30 = 2.4. At 12 only the size is
// raised, and at 5 both the size and the spacing are.
TEST_F(BrandTest, TagFontKeepsItsMinimums)
{
    struct Row {
        double size;
        double tagSize;
        double tagKerning;
    };
    // 0.46 × 12 = 5.52 is under the 7-point minimum, 0.08 × 5 = 0.4 under the 0.5 one.
    const Row rows[] = {{12, 7, 0.96}, {5, 7, 0.5}, {30, 13.8, 2.4}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.size);
        const QFont tag = BrandWordmark::tagFont(row.size);
        EXPECT_NEAR(designSize(tag), row.tagSize, 1e-9);
        // Qt keeps spacing in 64ths of a pixel.
        EXPECT_NEAR(tag.letterSpacing(), row.tagKerning, 1.0 / 64);
        EXPECT_EQ(tag.letterSpacingType(), QFont::AbsoluteSpacing);
        EXPECT_EQ(tag.weight(), QFont::DemiBold);
        // QFontInfo tells the family really in use, so the test fails if the font is not loaded
        // and another one takes its place.
        EXPECT_EQ(QFontInfo(tag).family(), QStringLiteral("Comfortaa"));
        const QFont word = BrandWordmark::wordFont(row.size);
        EXPECT_NEAR(designSize(word), row.size, 1e-9);
        EXPECT_NEAR(word.letterSpacing(), 0.12 * row.size, 1.0 / 64);
        EXPECT_EQ(word.weight(), QFont::Bold);
        EXPECT_EQ(QFontInfo(word).family(), QStringLiteral("Comfortaa"));
    }
}

TEST_F(BrandTest, WordmarkShowsTheEditionTagOnItsBaseline)
{
    struct Row {
        const char *name;
        Edition::Kind edition;
        std::optional<QString> tag;
        const char *accessible;
    };
    const Row rows[] = {
        {"enterprise", Edition::Kind::Enterprise, QStringLiteral("ENTERPRISE"), "RAVLO ENTERPRISE"},
        {"small", Edition::Kind::Standard, QStringLiteral("SMALL"), "RAVLO SMALL"},
        {"standard", Edition::Kind::Standard, std::nullopt, "RAVLO"},
    };
    const double size = 20;
    // The word's advance divides the image: ink to the left of it belongs to the word, ink to the
    // right of it to the tag.
    const double wordWidth = QFontMetricsF(BrandWordmark::wordFont(size)).horizontalAdvance(QStringLiteral("RAVLO"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BrandWordmark mark(size, false, row.edition, row.tag);
        mark.resize(mark.sizeHint());
        EXPECT_EQ(mark.accessibleName(), QString::fromUtf8(row.accessible));
        const QImage image = render(mark);
        const QRect word(0, 0, int(wordWidth), image.height());
        const QRect tag(int(wordWidth) + 1, 0, image.width(), image.height());
        const auto wordRows = testing::inkExtent(image, word, Qt::Vertical);
        ASSERT_TRUE(wordRows);
        const auto tagColumns = testing::inkExtent(image, tag, Qt::Horizontal);
        if (!row.tag) {
            EXPECT_FALSE(tagColumns);
            // Without a tag the gap before it must go as well, so the widget is no wider than the
            // word.
            EXPECT_LE(image.width(), int(std::ceil(wordWidth)));
            continue;
        }
        ASSERT_TRUE(tagColumns);
        // 0.42 × size after the word's advance (the tag's first letter has a small bearing).
        EXPECT_NEAR(tagColumns->first, wordWidth + 0.42 * size, 2.5);
        // A small face: its strokes cover a pixel almost fully.
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, tag), Palette::ink3.resolve(false), 5));
        // Capitals only: both end on the shared baseline.
        const auto tagRows = testing::inkExtent(image, tag, Qt::Vertical);
        ASSERT_TRUE(tagRows);
        EXPECT_NEAR(tagRows->second, wordRows->second, 1);
        // Both end on one baseline, so the smaller capitals of the tag have to start lower, by
        // more than 3 rows.
        EXPECT_GT(tagRows->first, wordRows->first + 3); // the smaller face
        // Never shortened: the widget is as wide as the whole tag.
        EXPECT_GE(image.width(), tagColumns->second + 1);
    }
}

TEST_F(BrandTest, TintedWordmarkIsFilledWithTheEditionsGradient)
{
    const double size = 40;
    // Renders a wordmark and returns the strongest colour in the first 4 columns that hold ink.
    // The look is set first, so that the widget is made and drawn in it.
    const auto leftmostInk = [&](Edition::Kind edition, bool tinted, bool dark) {
        ThemeMode::setSystemDark(dark);
        BrandWordmark mark(size, tinted, edition, std::nullopt);
        mark.resize(mark.sizeHint());
        const QImage image = render(mark);
        const auto columns = testing::inkExtent(image, image.rect(), Qt::Horizontal);
        EXPECT_TRUE(columns);
        // The stem of the R, near the gradient's start.
        return testing::strongest(image, QRect(columns->first, 0, 4, image.height()));
    };
    // The sum of the differences of the three channels: (250, 100, 50) and (240, 110, 60) are 30
    // apart. The limit of 40 leaves room for the gradient having moved on a little from its first
    // colour.
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    const QColor brandStart = Theme::brandColors().first(), deepStart = Theme::brandDeepColors().first();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        const QColor standard = leftmostInk(Edition::Kind::Standard, true, dark);
        EXPECT_LT(distance(standard, brandStart), 40);
        const QColor enterprise = leftmostInk(Edition::Kind::Enterprise, true, dark);
        EXPECT_LT(distance(enterprise, deepStart), 40);
        // Without the tint the edition makes no difference to the fill: even Enterprise is drawn
        // in plain ink.
        EXPECT_TRUE(
            testing::looksLike(leftmostInk(Edition::Kind::Enterprise, false, dark), Palette::ink.resolve(dark), 3));
    }
}

// The expected values come from Edition itself, so the test holds whichever edition is built.
TEST_F(BrandTest, WordmarkReadsTheBuildsEdition)
{
    const BrandWordmark mark(16);
    EXPECT_EQ(mark.edition(), Edition::current());
    EXPECT_EQ(mark.tag(), Edition::tag());
}

TEST_F(BrandTest, BundleCarriesTheBrandIcon)
{
    const QImage icon(QStringLiteral(RAVLO_TEST_APP_ICON));
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(256, 256));
    EXPECT_EQ(icon.pixelColor(0, 0).alpha(), 0); // rounded corners
    EXPECT_EQ(icon.pixelColor(128, 128).alpha(), 255);
    // The brand gradient: warm at the top left, blue at the bottom right.
    const QColor warm = icon.pixelColor(40, 40), cool = icon.pixelColor(216, 212);
    EXPECT_GT(warm.red(), warm.blue() + 40);
    EXPECT_GT(cool.blue(), cool.red() + 40);
}

TEST_F(BrandTest, BrandMarkScalesItsImageToItsSize)
{
    QImage halves(256, 256, QImage::Format_ARGB32_Premultiplied);
    {
        // The painter has to be finished before the image is used, which the inner block ensures.
        QPainter p(&halves);
        p.fillRect(0, 0, 128, 256, QColor(255, 0, 0));
        p.fillRect(128, 0, 128, 256, QColor(0, 0, 255));
    }
    for (const int size : {16, 32, 64}) {
        SCOPED_TRACE(size);
        BrandMark mark(size, halves);
        EXPECT_EQ(mark.size(), QSize(size, size));
        const QImage image = render(mark);
        // Sampled near the left and right edges, away from the middle, where scaling may blend red
        // and blue. At size 16 the columns are 1 and 14, with the border at 8.
        EXPECT_EQ(image.pixelColor(1, size / 2), QColor(255, 0, 0));
        EXPECT_EQ(image.pixelColor(size - 2, size - 2), QColor(0, 0, 255));
    }
    // A null image is accepted and leaves the widget without any ink.
    BrandMark none(32, QImage());
    const QImage empty = render(none);
    EXPECT_FALSE(testing::inkExtent(empty, empty.rect(), Qt::Horizontal));
}

} // namespace
} // namespace ravlo::ui
