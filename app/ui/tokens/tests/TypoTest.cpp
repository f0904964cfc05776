/*
 * Checks font tokens twice: the size, weight and face flag they store, and the font that Qt
 * resolves from them. A further test measures how tracking changes the width of a word.
 */
#include <ui/testing/UiTest.h>
#include <ui/tokens/Typo.h>

#include <QFontInfo>
#include <QFontMetricsF>

namespace ravlo::ui {
namespace {

// Gives these tests their own suite name on the shared UI fixture.
class TypoTest : public testing::UiTest {};

TEST_F(TypoTest, TokensAreTheSystemAndRoundedFacesAtTheirPixelSizes)
{
    struct Row {
        const char *name;
        FontToken token;
        double size;
        QFont::Weight weight;
        bool rounded;
    };
    const Row rows[] = {
        {"headline", Typo::headline, 15, QFont::DemiBold, false},
        {"body", Typo::body, 14, QFont::Normal, false},
        {"captionStrong", Typo::captionStrong, 12, QFont::Medium, false},
        {"key", Typo::key, 12, QFont::DemiBold, true},
        {"hero", Theme::Typography::hero, 34, QFont::DemiBold, false},
        {"hud", Theme::Typography::hud, 14, QFont::DemiBold, true},
        {"button", Theme::Typography::button, 13, QFont::DemiBold, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_DOUBLE_EQ(row.token.size, row.size);
        EXPECT_EQ(row.token.weight, row.weight);
        EXPECT_EQ(row.token.rounded, row.rounded);
        // QFont holds just the request; QFontInfo reports the match, so a missing font shows up as
        // another family.
        const QFont font = row.token.font();
        // The face the font database really picked (the fonts are installed by setup).
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(row.rounded ? "Comfortaa" : "Inter"));
        EXPECT_NEAR(QFontInfo(font).pixelSize(), row.size, 0.5);
    }
}

TEST_F(TypoTest, TrackingIsAddedBetweenLetters)
{
    const QFontMetricsF plain(uiFont(28, QFont::DemiBold));
    const QFontMetricsF tight(uiFont(28, QFont::DemiBold, false, -0.6));
    // Tracking of -0.6 applies to each of the four letters, the last included: 4 * 0.6 = 2.4
    // pixels narrower. Counting just the three gaps would give 1.8, outside the tolerance.
    EXPECT_NEAR(plain.horizontalAdvance("Home") - tight.horizontalAdvance("Home"), 4 * 0.6, 0.3);
}

} // namespace
} // namespace ravlo::ui
