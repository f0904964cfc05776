/*
 * Checks TextBlock against values worked out from QFontMetricsF and QPainter for the same font.
 * The size tests build blocks that differ in one setting and compare line counts, heights and
 * hints. The pixel tests render a block to an image and compare it whole, or look for its inked
 * columns or its colours. Expected sizes come from the font's metrics and not from constants, and
 * where a test depends on how the text happens to wrap, an ASSERT confirms that first.
 */
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <QPainter>

namespace ravlo::ui {
namespace {

class TextBlockTest : public testing::UiTest {};

const QString kLong = QStringLiteral("Every setting goes back to its default. Your dictation history, learned "
                                     "words and voice enrolment are kept, and nothing else changes at all.");

TEST_F(TextBlockTest, WrapsToItsLimitAndGrowsToEveryLineUpToIt)
{
    TextBlock unlimited(kLong, Typo::caption, Palette::ink3);
    TextBlock two(kLong, Typo::caption, Palette::ink3, 2);
    const int lines = unlimited.lineCount(160);
    // Were the text no longer than two lines at this width, the limit would cut nothing and the
    // checks on `two` would prove nothing.
    ASSERT_GT(lines, 2);
    EXPECT_EQ(two.lineCount(160), 2);
    const double line = QFontMetricsF(Typo::caption.font()).height();
    // The height of the whole stack is rounded up once, not line by line: three lines of 15.4 make
    // 47, where rounding each would make 48.
    EXPECT_EQ(unlimited.heightForWidth(160), int(std::ceil(lines * line)));
    EXPECT_EQ(two.heightForWidth(160), int(std::ceil(2 * line)));
    EXPECT_EQ(two.heightForWidth(1000), unlimited.heightForWidth(1000)); // one line when it fits
}

TEST_F(TextBlockTest, ShowsMarkupAsTheCharactersItIs)
{
    TextBlock block(QStringLiteral("<b>x</b>"), Typo::body, Palette::ink);
    block.resize(block.sizeHint());
    const QImage shown = render(block);

    QImage literal(block.size(), QImage::Format_ARGB32_Premultiplied);
    literal.fill(Qt::transparent);
    {
        QPainter p(&literal);
        p.setFont(Typo::body.font());
        p.setPen(Palette::ink.resolve(false));
        p.drawText(QPointF(0, QFontMetricsF(Typo::body.font()).ascent()), QStringLiteral("<b>x</b>"));
    }
    EXPECT_EQ(shown, literal);
    // Read as markup, the text would be a single x. Shown as given it has eight characters, so it
    // must be wider than four of them.
    EXPECT_GT(block.sizeHint().width(), QFontMetricsF(Typo::body.font()).horizontalAdvance(QStringLiteral("x")) * 4);
}

// The first and last columns with ink in them.
std::pair<int, int> inkedColumns(const QImage &image)
{
    // An image without ink gives {width, -1}, a first column beyond the last.
    int first = image.width(), last = -1;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y).alpha() > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// A centred block draws each line in the middle of its width: the same pixels as the leading
// block's, moved right by half the room left over.
TEST_F(TextBlockTest, CentredLinesSitInTheMiddleOfTheWidth)
{
    const QString text = QStringLiteral("Say hello");
    TextBlock leading(text, Typo::body, Palette::ink), centred(text, Typo::body, Palette::ink);
    centred.setCentered(true);
    const int natural = leading.sizeHint().width();
    leading.resize(natural + 100, leading.sizeHint().height());
    centred.resize(leading.size());
    // Taken from the exact advance of the text and not from sizeHint(), whose rounding would move
    // the expected middle.
    const double shift = (leading.width() - QFontMetricsF(Typo::body.font()).horizontalAdvance(text)) / 2;
    const auto [leftFirst, leftLast] = inkedColumns(render(leading));
    const auto [midFirst, midLast] = inkedColumns(render(centred));
    ASSERT_GT(shift, 40);
    // The shift can fall between two pixels, and smoothed edges may then ink one column more or
    // less, hence the tolerance of 1.
    EXPECT_NEAR(midFirst, leftFirst + shift, 1.0);
    EXPECT_NEAR(midLast, leftLast + shift, 1.0);
}

// A line broken at a space ends in it. Centred by its laid-out width it sits half a space left
// of the middle; centred by its text, in the middle.
TEST_F(TextBlockTest, CentringByTheTextLeavesOutTheSpaceTheLineBrokeAt)
{
    const QString text = QStringLiteral("Wide words here and there");
    TextBlock laidOut(text, Typo::body, Palette::ink), byText(text, Typo::body, Palette::ink);
    laidOut.setCentered(true);
    byText.setCentered(true, TextBlock::Centring::Text);
    const QFontMetricsF metrics(Typo::body.font());
    // The 16 spare points leave room for the space after "and" but not for "there", so the first
    // line ends in the space it broke at. The ASSERT below confirms the break.
    const int width = int(std::ceil(metrics.horizontalAdvance(QStringLiteral("Wide words here and")))) + 16;
    laidOut.resize(width, laidOut.heightForWidth(width));
    byText.resize(laidOut.size());
    ASSERT_EQ(byText.lines(width), (QStringList{QStringLiteral("Wide words here and"), QStringLiteral("there")}));
    // Rounded down so that the crop does not reach into the second line, whose ink would change
    // the columns found.
    const int lineHeight = int(std::floor(metrics.height()));
    const QImage firstOf = render(laidOut).copy(0, 0, width, lineHeight);
    const QImage firstBy = render(byText).copy(0, 0, width, lineHeight);
    const double space = metrics.horizontalAdvance(QLatin1Char(' '));
    const double inkWidth = metrics.horizontalAdvance(QStringLiteral("Wide words here and"));
    const auto [byFirst, byLast] = inkedColumns(firstBy);
    const auto [laidFirst, laidLast] = inkedColumns(firstOf);
    // With a width of 176, ink of 160 and a space of 4, the line centred by its text starts at 8
    // and the one centred as laid out at 6. They lie half a space apart, at the end of the line as
    // at its start.
    EXPECT_NEAR(byFirst, (width - inkWidth) / 2, 1.0);
    EXPECT_NEAR(laidFirst, (width - inkWidth - space) / 2, 1.0);
    EXPECT_NEAR(byLast - laidLast, space / 2, 1.0);
}

// Lines no wider than the limit, however wide the block: as many as the text takes at the limit,
// with the natural size no wider than the limit.
TEST_F(TextBlockTest, MaxLineWidthWrapsTheLinesNarrowerThanTheBlock)
{
    TextBlock limited(kLong, Typo::caption, Palette::ink3), narrow(kLong, Typo::caption, Palette::ink3);
    limited.setMaxLineWidth(200);
    EXPECT_EQ(limited.lineWidth(600), 200);
    EXPECT_EQ(limited.lineWidth(150), 150);
    EXPECT_EQ(limited.lineCount(600), narrow.lineCount(200));
    EXPECT_EQ(limited.lines(600), narrow.lines(200));
    EXPECT_EQ(limited.heightForWidth(600), narrow.heightForWidth(200));
    // The text is longer than 200 on one line, so the limit itself becomes the natural width.
    EXPECT_EQ(limited.sizeHint(), QSize(200, narrow.heightForWidth(200)));
    for (const QString &line : limited.lines(600))
        EXPECT_LE(QFontMetricsF(Typo::caption.font()).horizontalAdvance(line), 200);
}

// A font of its own carries what a token cannot: letter spacing widens the block.
TEST_F(TextBlockTest, AFontOfItsOwnKeepsItsLetterSpacing)
{
    const QString text = QStringLiteral("Hold right Ctrl");
    TextBlock token(text, FontToken{15, QFont::Normal}, Palette::ink);
    TextBlock plain(text, uiFont(15), Palette::ink), tracked(text, uiFont(15, QFont::Normal, false, 2), Palette::ink);
    EXPECT_EQ(plain.sizeHint(), token.sizeHint());
    // Fifteen characters with 2 points of spacing each add 30. The tolerance covers both hints
    // being whole numbers.
    EXPECT_NEAR(tracked.sizeHint().width() - plain.sizeHint().width(), 2 * text.size(), 2);
}

// Spacing adds its room between lines, not after the last one.
TEST_F(TextBlockTest, LineSpacingAddsRoomBetweenLines)
{
    TextBlock plain(kLong, Typo::caption, Palette::ink3), spaced(kLong, Typo::caption, Palette::ink3);
    spaced.setLineSpacing(3);
    const int lines = plain.lineCount(160);
    ASSERT_GT(lines, 2);
    const double line = QFontMetricsF(Typo::caption.font()).height();
    // Four lines of 15 with a spacing of 3 would make 60 + 9 = 69, as there are only three gaps.
    EXPECT_EQ(spaced.heightForWidth(160), int(std::ceil(lines * line + (lines - 1) * 3)));
    EXPECT_EQ(spaced.heightForWidth(4000), plain.heightForWidth(4000)); // one line: no room added
    // The line break gives two lines without any wrapping, so the natural size has to include one
    // gap.
    TextBlock two(QStringLiteral("First\nSecond"), Typo::caption, Palette::ink3);
    two.setLineSpacing(2);
    EXPECT_EQ(two.sizeHint().height(), int(std::ceil(2 * line + 2)));
}

TEST_F(TextBlockTest, ResolvesItsColourWhenDrawn)
{
    // Solid squares leave pixels fully covered by ink, whose colour is not blended with the
    // background.
    TextBlock block(QStringLiteral("■■■■"), Typo::headline, Palette::ink);
    block.resize(block.sizeHint());
    auto darkest = [](const QImage &image) {
        int best = 255 * 3;
        QColor found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Partly covered edge pixels are left out, as their alpha is below 255. If no
                // pixel qualifies, the colour returned is invalid and the comparison has nothing
                // to match.
                if (c.alpha() == 255 && c.red() + c.green() + c.blue() < best) {
                    best = c.red() + c.green() + c.blue();
                    found = c;
                }
            }
        return found;
    };
    EXPECT_TRUE(testing::near(darkest(render(block)), Palette::ink.resolve(false)));
    // The same block is rendered again with no setter called in between, so a colour resolved at
    // construction or at the first drawing would fail here.
    ThemeMode::setSystemDark(true);
    const QImage night = render(block);
    bool light = false;
    for (int y = 0; y < night.height() && !light; ++y)
        for (int x = 0; x < night.width() && !light; ++x)
            light = testing::near(night.pixelColor(x, y), Palette::ink.resolve(true));
    EXPECT_TRUE(light);
}

} // namespace
} // namespace ravlo::ui
