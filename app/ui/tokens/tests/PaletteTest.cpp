/*
 * Checks the colour tokens, the aura mood colours, the brand gradients and the way a widget picks
 * its day or night value. The table tests compare each value with a hex literal written out here,
 * so a changed token fails until its row is changed too. The AppearanceTest cases drive ThemeMode,
 * whose state is shared by the whole process: a dark setting for the desktop, one for a widget
 * subtree, and reduced motion. They switch these in sequence and read tokens or flags after each
 * step, so the order of the statements matters.
 */
#include <ui/testing/UiTest.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>

#include <appearance/fake/FakeAppearance.h>

#include <QWidget>

namespace ravlo::ui {
namespace {

using testing::UiTest;

// One token with the colours it must resolve to. The pointer refers to a static member of Palette,
// so nothing here owns it.
struct Row {
    const char *name;
    const ColorPair *token;
    QColor day;
    QColor night;
};

// Alpha is a fraction from 0 to 1, opaque by default. The expected colours go through rgb(), so
// they are rounded as that function rounds.
QColor hexA(std::uint32_t hex, double alpha = 1)
{
    return rgb(hex, alpha);
}

TEST(PaletteTable, EveryTokenHasItsDayAndNightValue)
{
    const Row rows[] = {
        {"canvas", &Palette::canvas, hexA(0xF6F6F3), hexA(0x0C0C0E)},
        {"surface", &Palette::surface, hexA(0xFFFFFF), hexA(0x161618)},
        {"raised", &Palette::raised, hexA(0xF9F9F7), hexA(0x1D1D20)},
        {"well", &Palette::well, hexA(0xEFEFEB), hexA(0x242428)},
        {"hairline", &Palette::hairline, hexA(0xE6E5E0), hexA(0x2B2B30)},
        {"ink", &Palette::ink, hexA(0x18181B), hexA(0xF4F4F5)},
        {"ink2", &Palette::ink2, hexA(0x5C5C66), hexA(0xA6A6B0)},
        {"ink3", &Palette::ink3, hexA(0x8E8E98), hexA(0x70707A)},
        {"inverse", &Palette::inverse, hexA(0xFFFFFF), hexA(0x0C0C0E)},
        {"ember", &Palette::ember, hexA(0xE5482F), hexA(0xFF7A5C)},
        {"mint", &Palette::mint, hexA(0x0B7A4E), hexA(0x4ADE9A)},
        {"mintWash", &Palette::mintWash, hexA(0x0E8F5B, 0.10), hexA(0x4ADE9A, 0.14)},
        {"gold", &Palette::gold, hexA(0xA86A00), hexA(0xF5C04A)},
        {"goldWash", &Palette::goldWash, hexA(0xF5A524, 0.14), hexA(0xF5C04A, 0.14)},
        {"warning", &Palette::warning, hexA(0x965A00), hexA(0xF6B544)},
        {"danger", &Palette::danger, hexA(0xD23C3C), hexA(0xFF6B6B)},
        {"night", &Palette::night, hexA(0x0E0E11), hexA(0x0E0E11)},
    };
    for (const Row &row : rows) {
        // Names the row in the failure message, since the two expectations read the same for every
        // token.
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.token->resolve(false), row.day);
        EXPECT_EQ(row.token->resolve(true), row.night);
    }
    // Reads the alpha itself, because the rows above build their expected colour with rgb() and
    // could hide an alpha lost there. QColor stores alpha in 16 bits, so 0.10 comes back only
    // approximately.
    EXPECT_NEAR(Palette::mintWash.resolve(false).alphaF(), 0.10, 1e-4);
}

TEST(AuraMoodTable, NineColoursInGridOrderAndOneTint)
{
    const QList<QColor> calm = auraColors(AuraMood::Calm);
    // Must stop the test on a wrong size, as the indexes up to 8 below would run past a shorter
    // list.
    ASSERT_EQ(calm.size(), 9);
    EXPECT_EQ(calm[0], hexA(0x2A2470));
    // Index is row * 3 + column, so 5 is the right end of the middle row.
    EXPECT_EQ(calm[5], hexA(0xFFB45A));
    EXPECT_EQ(calm[8], hexA(0xFF6E4A));
    EXPECT_EQ(auraColors(AuraMood::Listening)[6], hexA(0x5A3FA8));
    EXPECT_EQ(auraColors(AuraMood::Writing)[2], hexA(0x5ED0E6));
    EXPECT_EQ(auraColors(AuraMood::Learned)[1], hexA(0xFFD66B));
    EXPECT_EQ(auraColors(AuraMood::Attention)[7], hexA(0x5A3FA8));
    // AuraMesh reads entries 0 to 8 of each mood's list without checking its length.
    for (AuraMood mood : kAllAuraMoods)
        EXPECT_EQ(auraColors(mood).size(), 9) << auraMoodName(mood);

    const std::pair<AuraMood, std::uint32_t> tints[] = {{AuraMood::Calm, 0x8B6CF6},
                                                        {AuraMood::Listening, 0xFF6E4A},
                                                        {AuraMood::Writing, 0x4F8CFF},
                                                        {AuraMood::Learned, 0xFFC14D},
                                                        {AuraMood::Attention, 0xF6B544}};
    for (const auto &[mood, hex] : tints)
        EXPECT_EQ(auraTint(mood), hexA(hex)) << auraMoodName(mood);
}

TEST(BrandGradients, StopCountsAndExactEnds)
{
    EXPECT_EQ(Theme::brandColors().size(), 25);
    EXPECT_EQ(Theme::brandDeepColors().size(), 17);
    EXPECT_EQ(Theme::emberColors().size(), 17);
    EXPECT_EQ(Theme::brandColors().last(), hexA(0x5385EC));
    EXPECT_EQ(Theme::emberStart(), hexA(0xFFB04F));
    // The gradient runs along the diagonal: from the top left (10, 20) to (10 + 100, 20 + 50) =
    // (110, 70).
    const QLinearGradient g = Theme::brand(QRectF(10, 20, 100, 50));
    EXPECT_EQ(g.start(), QPointF(10, 20));
    EXPECT_EQ(g.finalStop(), QPointF(110, 70));
    EXPECT_DOUBLE_EQ(g.stops().last().first, 1.0);
}

class AppearanceTest : public UiTest {};

TEST_F(AppearanceTest, WidgetsResolveByDesktopAndForcedDarkSubtrees)
{
    // The window owns the other three widgets through their parents and deletes them when the test
    // ends.
    QWidget window;
    auto *panel = new QWidget(&window);
    auto *inner = new QWidget(panel);
    auto *sibling = new QWidget(&window);

    EXPECT_EQ(Palette::ink.on(inner), hexA(0x18181B)); // light desktop: day values
    ThemeMode::forceDark(panel);
    EXPECT_EQ(Palette::ink.on(inner), hexA(0xF4F4F5)); // the forced subtree draws night values
    EXPECT_EQ(Palette::ink.on(panel), hexA(0xF4F4F5));
    EXPECT_EQ(Palette::ink.on(sibling), hexA(0x18181B)); // the rest of the window stays light
    // This token has the same value by day and by night, so neither the desktop nor a forced
    // subtree alters it.
    EXPECT_EQ(Palette::night.on(sibling), hexA(0x0E0E11));

    ThemeMode::setSystemDark(true);
    EXPECT_EQ(Palette::ink.on(sibling), hexA(0xF4F4F5));
    EXPECT_EQ(Palette::night.on(sibling), hexA(0x0E0E11));
    // Without a widget there is no subtree to look at, and the desktop's setting decides.
    EXPECT_EQ(Palette::ink.on(nullptr), hexA(0xF4F4F5));

    // Both switches have to be undone before inner shows day values again; either one alone would
    // keep it dark.
    ThemeMode::forceDark(panel, false);
    ThemeMode::setSystemDark(false);
    EXPECT_EQ(Palette::ink.on(inner), hexA(0x18181B));
}

TEST_F(AppearanceTest, ChangesAreSignalledOnce)
{
    // The count of 2 needs a light desktop with motion on at the start: each first call is then a
    // change and each repeat is not.
    int changes = 0;
    auto connection = QObject::connect(&ThemeMode::instance(), &ThemeMode::changed, [&] { ++changes; });
    ThemeMode::setSystemDark(true);
    ThemeMode::setSystemDark(true);
    ThemeMode::setReduceMotion(true);
    ThemeMode::setReduceMotion(true);
    EXPECT_EQ(changes, 2);
    // The lambda holds a reference to the local counter while the sender is a shared instance, so
    // the connection must not outlive this test.
    QObject::disconnect(connection);
}

TEST_F(AppearanceTest, FollowsTheDesktopsAppearance)
{
    FakeAppearance desktop;
    // Set before follow(), so the first check proves that the current state is taken over and not
    // just later changes.
    desktop.setDark(true);
    ThemeMode::follow(desktop);
    EXPECT_TRUE(ThemeMode::systemDark());
    desktop.setReduceMotion(true);
    EXPECT_TRUE(ThemeMode::reduceMotion());
    desktop.setDark(false);
    EXPECT_FALSE(ThemeMode::systemDark());
}

} // namespace
} // namespace ravlo::ui
