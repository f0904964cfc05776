/*
 * Builds the settings widgets for real and checks them by their measured sizes, by the pixels of
 * rendered images and by simulated clicks. Rows and claims get their width first and then the
 * height they ask for at that width, since wrapped text makes one depend on the other. The test of
 * a section that changes while shown puts it on a visible page and calls advance(0) after each
 * change, before it measures.
 */
#include <settings/kit/Glyph.h>
#include <settings/kit/PrivacyClaim.h>
#include <settings/kit/RowDivider.h>
#include <settings/kit/SettingsAction.h>
#include <settings/kit/SettingsRow.h>
#include <settings/kit/SettingsSection.h>
#include <settings/kit/SettingsToggle.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/text/TextBlock.h>

#include <QVBoxLayout>

namespace ravlo::settings {
namespace {

using ui::testing::near;

// A plain colour that does not equal the mint token, for rows whose tint should make no
// difference.
constexpr ui::ColorPair kOrange{ui::Rgb{0xFF6E4A}};

// Long enough to need more than two lines in a narrow widget; the tests of the two-line limit and
// of the unlimited detail both depend on that.
const QString kHelp = QStringLiteral("Back to defaults. History, dictionary and voice are kept, and so is "
                                     "everything you taught RAVLO about the words you use every day.");

class SettingsKitTest : public ui::testing::UiTest {
protected:
    // A row laid out at `width` as a page would: its height is the layout's answer.
    static int rowHeight(QWidget &row, int width)
    {
        row.resize(width, 10);
        // heightForWidth() gives -1 when nothing in the layout depends on the width, and such a
        // row takes the height of its size hint instead.
        row.resize(width, row.heightForWidth(width) > 0 ? row.heightForWidth(width) : row.sizeHint().height());
        // The larger value counts because resize() respects only the minimum height set on the
        // row, while its layout may need more.
        return std::max(row.height(), row.minimumSizeHint().height());
    }
};

TEST_F(SettingsKitTest, RowHeightFollowsItsHelpUpToTwoLines)
{
    SettingsRow plain(QStringLiteral("waveform"), kOrange, QStringLiteral("Floating indicator"), std::nullopt,
                      new SettingsToggle(true));
    EXPECT_EQ(rowHeight(plain, 520), 50);

    SettingsRow helped(QStringLiteral("arrow.counterclockwise"), ui::Palette::warning,
                       QStringLiteral("Reset all settings"), kHelp, new ui::TonalButton(QStringLiteral("Reset")));
    const int wide = rowHeight(helped, 900);
    const int narrow = rowHeight(helped, 360);
    EXPECT_GT(narrow, wide); // two help lines make the row taller rather than being cut to one
    EXPECT_GT(narrow, 50);
    ASSERT_NE(helped.helpText(), nullptr);
    // Counted at the width the layout really gave the help, which is less than 360 after the
    // padding, the gap and the button.
    EXPECT_EQ(helped.helpText()->lineCount(helped.helpText()->width()), 2); // a third line is cut

    SettingsRow tiny(QStringLiteral("power"), ui::Palette::mint, QStringLiteral("Launch at login"), kHelp,
                     new SettingsToggle(false));
    EXPECT_EQ(rowHeight(tiny, 260), narrow); // the help would take more lines: no taller than two
}

TEST_F(SettingsKitTest, ADisabledActionIsFadedAndDeafToTheFieldPointer)
{
    SettingsAction on(QStringLiteral("sparkle"), kOrange, QStringLiteral("RAVLO 1.0"), std::nullopt,
                      QStringLiteral("Check now"), ActionRole::None, true);
    SettingsAction off(QStringLiteral("sparkle"), kOrange, QStringLiteral("RAVLO 1.0"), std::nullopt,
                       QStringLiteral("Check now"), ActionRole::None, false);
    for (SettingsAction *row : {&on, &off})
        row->resize(520, 50);
    int clicks = 0;
    QObject::connect(&off, &SettingsAction::triggered, [&] { ++clicks; });
    ui::testing::click(*off.button());
    EXPECT_EQ(clicks, 0);
    EXPECT_TRUE(off.button()->testAttribute(Qt::WA_TransparentForMouseEvents));

    const QImage shownOn = render(on), shownOff = render(off);
    // The button is a direct child of the row, so its geometry is already in the coordinates of
    // the rendered image.
    const QRect button = on.button()->geometry();
    const QPoint inside(button.left() + 6, button.center().y()); // the capsule's well fill, no text
    const QColor well = ui::Palette::well.resolve(false);
    EXPECT_TRUE(near(shownOn.pixelColor(inside), well));
    // At 0.45 over a transparent row: the well colour at 45 % coverage.
    EXPECT_NEAR(shownOff.pixelColor(inside).alphaF(), 0.45, 0.02);
    // The title is drawn the same in both.
    const QRect title(18, 0, 60, 50);
    // The strip starts at the row's left padding of 18. Equal pixels here show that the fade sits
    // on the button and not on the whole row.
    EXPECT_EQ(shownOn.copy(title), shownOff.copy(title));
}

TEST_F(SettingsKitTest, OnlyTheDestructiveRoleChangesTheLook)
{
    // All but the role is the same in each row, so a difference between two images can only come
    // from the role.
    auto make = [](ActionRole role) {
        auto row =
            std::make_unique<SettingsAction>(QStringLiteral("trash.fill"), ui::Palette::danger, QStringLiteral("Reset"),
                                             std::nullopt, QStringLiteral("Reset"), role, true);
        row->resize(420, 50);
        return row;
    };
    const QImage none = render(*make(ActionRole::None));
    EXPECT_EQ(render(*make(ActionRole::Cancel)), none);
    EXPECT_NE(render(*make(ActionRole::Destructive)), none);
    EXPECT_TRUE(make(ActionRole::Destructive)->button()->isDestructive());
    EXPECT_FALSE(make(ActionRole::Cancel)->button()->isDestructive());
}

TEST_F(SettingsKitTest, AToggleWritesAtOnce)
{
    SettingsToggle toggle(false, QStringLiteral("Play sounds"));
    // Keeping each reported value catches a signal sent twice as well as a wrong value.
    std::vector<bool> written;
    QObject::connect(&toggle, &SettingsToggle::changed, [&](bool on) { written.push_back(on); });
    toggle.resize(toggle.sizeHint());
    ui::testing::click(toggle);
    EXPECT_EQ(written, std::vector<bool>{true});
    EXPECT_TRUE(toggle.isOn());
    EXPECT_EQ(toggle.text(), QString()); // no visible label of its own
    EXPECT_EQ(toggle.accessibleName(), QStringLiteral("Play sounds"));
}

TEST_F(SettingsKitTest, GlyphIsMintOnlyForTheMintToken)
{
    const std::pair<ui::ColorPair, ui::ColorPair> cases[] = {
        {ui::Palette::mint, ui::Palette::mint},
        {ui::Palette::danger, ui::Palette::ink},
        {ui::ColorPair(ui::Rgb{0x0B7A4E}), ui::Palette::ink}, // mint's day colour, but not the token
        {kOrange, ui::Palette::ink},
    };
    for (const auto &[tint, drawn] : cases)
        EXPECT_EQ(Glyph(QStringLiteral("checkmark"), tint, 28).symbolColor(), drawn);

    // The symbol's ink: green in mint, grey in ink (thin strokes: judged by hue, not exact colour).
    auto greenest = [this](ui::ColorPair tint) {
        Glyph glyph(QStringLiteral("checkmark"), tint, 28);
        const QImage image = render(glyph);
        // The lowest value green minus red can have, so any pixel can replace it.
        int most = -255;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                most = std::max(most, c.green() - c.red());
            }
        return most;
    };
    // Mint's day colour 0B7A4E has green 122 and red 11, a difference of 111 at full coverage.
    // Thin strokes blend with the circle behind them, so 60 is enough to tell mint from a grey
    // ink, whose channels lie close together.
    EXPECT_GT(greenest(ui::Palette::mint), 60);
    EXPECT_LT(greenest(ui::Palette::danger), 10);
}

TEST_F(SettingsKitTest, RowsTouchAndTheDividerIsInsetOnTheLeadingSideOnly)
{
    SettingsSection section(QStringLiteral("Feedback"));
    section.addRow(new SettingsRow(QStringLiteral("waveform"), kOrange, QStringLiteral("Floating indicator"),
                                   std::nullopt, new SettingsToggle(true)));
    section.addDivider();
    section.addRow(new SettingsRow(QStringLiteral("speaker.wave.2.fill"), kOrange, QStringLiteral("Play sounds"),
                                   std::nullopt, new SettingsToggle(false)));
    section.resize(560, section.heightForWidth(560));
    const QImage image = render(section); // lays the hidden section out at its size first
    const QRect card = section.cardRect();
    // Two rows of 50 and the divider's single pixel: any spacing between rows would make the card
    // higher than 101.
    EXPECT_EQ(card.height(), 50 + 1 + 50);
    EXPECT_EQ(section.title()->x(), card.x() + 2);
    // QRect::bottom() is the last row of pixels inside the title, so 1 more is the first row below
    // it, and the gap of 10 starts there.
    EXPECT_EQ(section.title()->geometry().bottom() + 1 + 10, card.y());

    // The first row covers offsets 0 to 49, which puts the divider at 50.
    const int lineY = card.y() + 50;
    const QColor surface = ui::Palette::surface.resolve(false);
    // 9 is half of the divider's inset of 18, so the card's surface must show there.
    EXPECT_TRUE(near(image.pixelColor(card.x() + 9, lineY), surface));      // before the inset
    // The line is only half a point high and may differ little from the surface, so the tolerance
    // is 0 here.
    EXPECT_FALSE(near(image.pixelColor(card.x() + 40, lineY), surface, 0)); // the hairline
    EXPECT_FALSE(near(image.pixelColor(card.right() - 2, lineY), surface, 0));
}

TEST_F(SettingsKitTest, ASectionFollowsARowThatComesOrGrowsAfterItIsShown)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *section = new SettingsSection(QStringLiteral("Storage"));
    column->addWidget(section);
    // The stretch takes the page's spare height, so the section gets the height it asks for and no
    // more.
    column->addStretch(1);
    section->addRow(new SettingsRow(QStringLiteral("sparkles"), kOrange, QStringLiteral("Remove unused models"),
                                    std::nullopt, new SettingsToggle(false)));
    auto *later = new QWidget;
    later->setFixedHeight(40);
    // Hidden explicitly, the widget stays hidden when the page is shown, and the layout leaves it
    // out of the card's height.
    later->hide();
    section->addRow(later);
    page.resize(560, 400);
    page.show();
    advance(0);
    EXPECT_EQ(section->cardRect().height(), 50);

    // Showing the widget makes the card's layout ask for a new pass, which the section notices
    // through its event filter: 50 + 40 = 90.
    later->show();
    advance(0);
    EXPECT_EQ(section->cardRect().height(), 90);
    EXPECT_EQ(section->height(), section->heightForWidth(section->width()));
    // A change of height in a visible row takes the same path: 50 + 70 = 120.
    later->setFixedHeight(70);
    advance(0);
    EXPECT_EQ(section->cardRect().height(), 120);
    EXPECT_EQ(section->height(), section->heightForWidth(section->width()));
}

TEST_F(SettingsKitTest, PrivacyClaimDetailWrapsWithoutALimit)
{
    PrivacyClaim claim(QStringLiteral("lock.fill"), QStringLiteral("Audio stays on this computer"), kHelp,
                       ui::Palette::mint);
    claim.resize(300, 10);
    claim.resize(300, claim.heightForWidth(300));
    const auto blocks = claim.findChildren<ui::TextBlock *>();
    // Children are listed in the order they were created, title before detail, so blocks[1] is the
    // detail. The round symbol is no text block and is not counted.
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_GT(blocks[1]->lineCount(blocks[1]->width()), 2);
    EXPECT_GE(claim.height(), 50);
}

TEST_F(SettingsKitTest, TitlesShowMarkupAsCharacters)
{
    SettingsRow row(QStringLiteral("command"), kOrange, QStringLiteral("<b>x</b>"), std::nullopt,
                    new SettingsToggle(false));
    // The tags must come back character for character, neither stripped nor escaped.
    EXPECT_EQ(row.title(), QStringLiteral("<b>x</b>"));
}

} // namespace
} // namespace ravlo::settings
