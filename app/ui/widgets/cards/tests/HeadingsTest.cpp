/*
 * Checks GroupTitle, PaneHeader and Tag by drawing them off screen and probing the pixels. Each
 * test builds a widget, has the fixture's draw() turn it into an image in the day or night look,
 * then compares ink colours, rows and columns with the palette and with font metrics. Expected
 * text widths are measured with the fonts rather than written out as numbers. The probes go by
 * alpha, so they count on the image being transparent wherever the widget paints nothing.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/cards/Tag.h>

#include <QFontMetricsF>
#include <QLayout>

namespace ravlo::ui {
namespace {

class HeadingsTest : public testing::UiTest {
protected:
    // The look is set before rendering, since the colours are resolved from it. A widget without
    // an explicit size gets its hint; resize() sets WA_Resized, so a second call on the same
    // widget keeps the first size. The layout is activated by hand because a widget that was never
    // shown may not have had its children placed yet.
    static QImage draw(QWidget &widget, bool dark)
    {
        ThemeMode::setSystemDark(dark);
        if (!widget.testAttribute(Qt::WA_Resized))
            widget.resize(widget.sizeHint());
        if (widget.layout())
            widget.layout()->activate();
        return render(widget);
    }
};

TEST_F(HeadingsTest, GroupTitleSetsItsDetailInTheThirdInkOnTheSameBaseline)
{
    // Texts without descenders, so the lowest ink of each is its baseline.
    GroupTitle title(QStringLiteral("Recent"), QStringLiteral("12 items"));
    const int split = int(title.detailX());
    EXPECT_NEAR(title.detailX(), QFontMetricsF(Typo::calloutStrong.font()).horizontalAdvance("Recent") + 8, 0.01);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        const QImage image = draw(title, dark);
        // The text area stops 4 short of the detail, inside the gap of 8, so neither area catches
        // the other's ink.
        const QRect text(0, 0, split - 4, image.height()), detail(split, 0, image.width() - split, image.height());
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, text), Palette::ink.resolve(dark), 3));
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, detail), Palette::ink3.resolve(dark), 3));
        const auto textRows = testing::inkExtent(image, text, Qt::Vertical);
        const auto detailRows = testing::inkExtent(image, detail, Qt::Vertical);
        ASSERT_TRUE(textRows && detailRows);
        EXPECT_NEAR(textRows->second, detailRows->second, 1);
        // The detail is the smaller face: it starts lower.
        EXPECT_GT(detailRows->first, textRows->first);
    }
    const GroupTitle alone(QStringLiteral("Recent"));
    EXPECT_LT(alone.sizeHint().width(), title.sizeHint().width() - 8);
    EXPECT_EQ(alone.accessibleName(), QStringLiteral("Recent"));
    EXPECT_EQ(title.accessibleName(), QStringLiteral("Recent, 12 items"));
}

TEST_F(HeadingsTest, TextsAreShownAsTheyAreWritten)
{
    // Markup is not interpreted: the tags take room and are drawn.
    const QString markup = QStringLiteral("<b>x</b>");
    const QFontMetricsF callout(Typo::calloutStrong.font());
    GroupTitle title(markup);
    // Read as markup, the eight characters would shrink to a single bold x and the hint would come
    // out far narrower.
    EXPECT_NEAR(title.sizeHint().width(), callout.horizontalAdvance(markup), 1);
    const auto columns = testing::inkExtent(draw(title, false), QRect(0, 0, 400, 100), Qt::Horizontal);
    ASSERT_TRUE(columns);
    EXPECT_GT(columns->second - columns->first, 3 * callout.horizontalAdvance(QStringLiteral("x")));

    const Tag tag(markup, Palette::mint, Palette::mintWash);
    // The 16 is the padding of 8 at either end of the capsule.
    EXPECT_NEAR(tag.sizeHint().width(), QFontMetricsF(Tag::textFont()).horizontalAdvance(markup) + 16, 1);
    PaneHeader header(markup, markup);
    // Title and subtitle are the same string, yet the hint is the title's width alone: the lines
    // are stacked and the wider one decides.
    EXPECT_NEAR(header.sizeHint().width(), QFontMetricsF(PaneHeader::titleFont()).horizontalAdvance(markup), 1);
}

TEST_F(HeadingsTest, PaneHeaderSitsItsTextAndTrailingWidgetOnTheBottom)
{
    auto *button = new QWidget;
    button->setFixedSize(90, 80); // taller than the two lines of text
    PaneHeader header(QStringLiteral("Commands"), QStringLiteral("Say these while you dictate"), button);
    header.resize(600, header.sizeHint().height());
    ASSERT_EQ(header.height(), 80);
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        const QImage image = draw(header, dark);
        // 600 - 90 puts the button at x 510, and its height of 80 fills the row.
        EXPECT_EQ(button->geometry(), QRect(510, 0, 90, 80));
        const int title = int(header.titleBaseline()), subtitle = int(header.subtitleBaseline());
        // The title band ends on the title's baseline row. The subtitle band starts 8 rows further
        // on, so nothing hanging below the title is taken for the subtitle.
        const QRect titleBand(0, 0, 400, title + 1), subtitleBand(0, title + 8, 400, 80 - title - 8);
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, titleBand), Palette::ink.resolve(dark), 3));
        EXPECT_TRUE(testing::looksLike(testing::strongest(image, subtitleBand), Palette::ink2.resolve(dark), 3));
        // The subtitle ends at the bottom (its descent below its baseline), the title 6 above
        // the subtitle's line.
        EXPECT_NEAR(subtitle, 80 - QFontMetricsF(PaneHeader::subtitleFont()).descent(), 1);
        const auto titleRows = testing::inkExtent(image, titleBand, Qt::Vertical);
        ASSERT_TRUE(titleRows);
        EXPECT_GT(titleRows->first, 80 - 72); // low in the row, not at its top
        EXPECT_NEAR(titleRows->second, title, 1);
        // 28 points: the capital C is about 20 pixels tall.
        EXPECT_NEAR(titleRows->second - titleRows->first, 20, 3);
    }
}

TEST_F(HeadingsTest, PaneHeaderKeepsSixteenBetweenTextAndTrailingWhenShort)
{
    auto *button = new QWidget;
    button->setFixedSize(100, 30);
    PaneHeader header(QStringLiteral("A rather long pane title"), QStringLiteral("subtitle"), button);
    header.resize(260, header.sizeHint().height());
    const QImage image = draw(header, false);
    // The button is a bare QWidget with nothing of its own to draw, so an extent over the whole
    // width is that of the text. With the button at 260 - 100 = 160, the ink may reach column 144
    // at most.
    const auto columns = testing::inkExtent(image, QRect(0, 0, 260, header.height()), Qt::Horizontal);
    ASSERT_TRUE(columns);
    EXPECT_LE(columns->second, button->x() - 16); // shortened with an ellipsis, clear of the button
    EXPECT_EQ(button->x(), 160);
}

TEST_F(HeadingsTest, TagIsTintedTextOnAWashCapsule)
{
    struct Row {
        const char *name;
        ColorPair tint;
        ColorPair wash;
    };
    const Row rows[] = {{"mint", Palette::mint, Palette::mintWash}, {"gold", Palette::gold, Palette::goldWash}};
    for (const Row &row : rows) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(row.name) + (dark ? " night" : " day"));
            Tag tag(QStringLiteral("NEW"), row.tint, row.wash);
            const QImage image = draw(tag, dark);
            ASSERT_EQ(image.height(), 20);
            // A faint wash: its colour comes back from so few bits of coverage that it drifts.
            const QColor wash = row.wash.resolve(dark);
            // Column 4 lies before the letters, which start near 8, and row 10 is halfway down the
            // 20, so this pixel shows the wash alone.
            EXPECT_TRUE(testing::looksLike(image.pixelColor(4, 10), wash, 6));
            EXPECT_EQ(image.pixelColor(4, 10).alpha(), wash.alpha());
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // the capsule's rounded end
            EXPECT_TRUE(testing::looksLike(testing::strongest(image, image.rect()), row.tint.resolve(dark), 3));
            // The letters start and end 8 from the capsule's ends (less their side bearings).
            const auto letters = testing::extent(image, image.rect(), Qt::Horizontal,
                                                 [&](const QColor &c) { return c.alpha() > wash.alpha() + 60; });
            // Letter pixels are those more than 60 above the wash's alpha, so the wash behind them
            // does not widen the extent.
            ASSERT_TRUE(letters);
            EXPECT_NEAR(letters->first, 8, 1.5);
            // Columns count from 0: in a tag 40 wide, a last letter column of 31 leaves 40 - 1 -
            // 31 = 8.
            EXPECT_NEAR(image.width() - 1 - letters->second, 8, 1.5);
        }
    }
}

} // namespace
} // namespace ravlo::ui
