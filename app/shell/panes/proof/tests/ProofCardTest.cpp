/*
 * Checks which parts a proof card shows for given learning figures, and how its chart is laid out.
 * A table of proofs is run through fresh cards, comparing the chosen variant, the caption and the
 * age label. A second test shows a card, lets its layout settle and compares the chart's rectangle
 * with the points computed for it.
 */
#include <shell/panes/proof/FallingLine.h>
#include <shell/panes/proof/ProofCard.h>

#include <ui/testing/UiTest.h>

#include <gtest/gtest.h>

namespace ravlo::shell {
namespace {

using std::nullopt;

class ProofCardTest : public ui::testing::UiTest {};

TEST_F(ProofCardTest, ChoosesTheVariantByTheCheckAndTheChartByTheSeries)
{
    const CheckedOnYourWords improved{0.2, 0.15, 1234, nullopt};
    // Differs from the check above only in its word count, so 99 words against 1234 is what turns
    // the held-out variant off.
    const CheckedOnYourWords tooFew{0.2, 0.15, 99, nullopt};
    struct Case {
        const char *name;
        LearningProof proof;
        bool heldOut;
        bool chart;
        QString caption;
        QString weeksAgo;
    };
    // The chart needs two known figures, not two entries: three weeks with one figure show none.
    // The caption joins the first and last figures, while the age counts gaps too, so {4.2, gap,
    // 2.5} reads "3 weeks ago".
    const Case cases[] = {
        {"before any reply",
         {},
         false,
         false,
         QStringLiteral("As you dictate, this shows how often you fix a word, week by week."),
         QString()},
        {"a series with a gap",
         {{4.2, nullopt, 2.5}, nullopt},
         false,
         true,
         QStringLiteral("4.2 → 2.5, week by week"),
         QStringLiteral("3 weeks ago")},
        {"a single value among gaps",
         {{nullopt, 3.0, nullopt}, nullopt},
         false,
         false,
         QStringLiteral("As you dictate, this shows how often you fix a word, week by week."),
         QString()},
        {"a check and a series",
         {{4.2, nullopt, 2.5, 2.0}, improved},
         true,
         true,
         *improved.sentence(),
         QStringLiteral("4 weeks ago")},
        {"a check without a series", {{}, improved}, true, false, *improved.sentence(), QString()},
        {"a check on too few words",
         {{4.0, 2.0}, tooFew},
         false,
         true,
         QStringLiteral("4.0 → 2.0, week by week"),
         QStringLiteral("2 weeks ago")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProofCard card(c.proof);
        card.resize(card.sizeHint().expandedTo(QSize(700, 0)));
        EXPECT_EQ(card.showsHeldOut(), c.heldOut);
        EXPECT_EQ(card.showsChart(), c.chart);
        EXPECT_EQ(card.caption(), c.caption);
        EXPECT_EQ(card.weeksAgo(), c.weeksAgo);
        // The line receives the whole series even when the card shows no chart.
        EXPECT_EQ(card.line()->values(), c.proof.weeks);
    }
}

TEST_F(ProofCardTest, ChartDotsSitOnItsLeftAndRightEdges)
{
    ProofCard card({{4.2, nullopt, 2.5}, nullopt});
    // The height is asked for at the width used, and the card is shown and settled first:
    // isVisible() is false under a hidden parent, and the geometry read below comes from the
    // layout.
    card.resize(700, card.heightForWidth(700));
    card.show();
    settle();
    FallingLine *line = card.line();
    ASSERT_TRUE(line->isVisible());
    EXPECT_EQ(line->height(), ProofCard::kChartHeight);
    const QRectF chart = line->chartRect();
    EXPECT_DOUBLE_EQ(chart.left(), FallingLine::kOverhang);
    EXPECT_DOUBLE_EQ(chart.right(), line->width() - FallingLine::kOverhang);
    // The points are relative to the chart's rectangle, not the widget, so the first x is 0 rather
    // than kOverhang.
    const std::vector<QPointF> dots = FallingLine::points(line->values(), chart.size());
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_DOUBLE_EQ(dots.front().x(), 0);
    EXPECT_DOUBLE_EQ(dots.back().x(), chart.width());
}

} // namespace
} // namespace ravlo::shell
