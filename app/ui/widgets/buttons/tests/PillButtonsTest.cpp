/*
 * Runs the capsule-shaped buttons through shared checks of colour, press, hover, disabled look,
 * size and clicks. Tables hold a Maker for each kind, and a fresh button is built from it for each
 * check, so no hover or press state carries over. The look is set through ThemeMode before the
 * buttons are built and rendered. Colours are read at two places: beside the label for the fill,
 * and inside the label's box for the text. Exact image equality is used where nothing may change,
 * and a tolerance where antialiasing or rounding plays a part.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/AuroraButton.h>
#include <ui/widgets/buttons/CapsuleButton.h>
#include <ui/widgets/buttons/EmberButton.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/PrimaryButton.h>
#include <ui/widgets/buttons/TonalButton.h>

#include <QFontMetricsF>
#include <QHBoxLayout>

#include <functional>
#include <memory>

namespace ravlo::ui {
namespace {

using namespace testing;

class PillButtonsTest : public UiTest {};

using Maker = std::function<std::unique_ptr<PillButton>()>;

struct Look {
    const char *name;
    bool dark;
};
// The names appear only in failure traces; the flag goes to ThemeMode and to the tokens'
// resolve().
constexpr Look kLooks[] = {{"day", false}, {"night", true}};

template <typename Button, typename... Args> Maker make(Args... args)
{
    // The arguments are captured by value, so a Maker can outlive the call that made it and be run
    // again, giving a new button each time.
    return [=] { return std::make_unique<Button>(args...); };
}

std::unique_ptr<PillButton> sized(const Maker &maker)
{
    auto button = maker();
    // There is no layout to size the button, and frame() is read for the probes, so the size hint
    // must be applied first.
    button->resize(button->sizeHint());
    return button;
}

// A point on the capsule's middle line, inside its round start and before the label.
QPoint besideLabel(const PillButton &button)
{
    // Six pixels in is well short of the smallest inset used here, 14, so the label cannot reach
    // the probe. On the middle line the round end is already filled at that point.
    const QRectF frame = button.frame();
    return QPoint(int(frame.left() + 6), int(frame.center().y()));
}

// The label's box: the capsule without its insets.
QRect labelArea(const PillButton &button, int inset)
{
    // The 4 rows cut from top and bottom, with the inset at the sides, keep the capsule's edge
    // out. Its part-transparent pixels could otherwise differ from the fill more than the text
    // does.
    return button.frame().adjusted(inset, 4, -inset, -4).toRect();
}

TEST_F(PillButtonsTest, FillsAndLabelsFollowTheirTokensInBothLooks)
{
    struct Case {
        const char *name;
        Maker maker;
        ColorPair fill;
        ColorPair label;
        int inset;
    };
    // The inset must match the button's own label inset, since it bounds the area searched for
    // text. The destructive capsule is given an ink tint but is still expected to draw its label
    // in danger.
    const Case cases[] = {
        {"ink", make<InkButton>(QStringLiteral("Copy all"), false), Palette::ink, Palette::inverse, 16},
        {"ink large", make<InkButton>(QStringLiteral("Copy all"), true), Palette::ink, Palette::inverse, 26},
        {"tonal", make<TonalButton>(QStringLiteral("Copy all"), false), Palette::well, Palette::ink, 14},
        {"tonal destructive", make<TonalButton>(QStringLiteral("Delete"), true), Palette::well, Palette::danger, 14},
        {"primary", make<PrimaryButton>(QStringLiteral("Continue"), 44.0), Palette::ink, Palette::inverse, 26},
        {"capsule", make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0), Palette::well,
         Palette::ink, 14},
        {"capsule destructive", make<CapsuleButton>(QStringLiteral("Remove"), Palette::ink, true, 28.0), Palette::well,
         Palette::danger, 14},
    };
    for (const Look &look : kLooks) {
        ThemeMode::setSystemDark(look.dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            auto button = sized(c.maker);
            const QImage image = render(*button);
            const QColor fill = c.fill.resolve(look.dark);
            EXPECT_TRUE(near(image.pixelColor(besideLabel(*button)), fill));
            // The wide tolerance of 24 allows for thin strokes that cover no pixel completely,
            // which leaves even the most inked pixel slightly short of the label colour.
            EXPECT_TRUE(near(farthestFrom(image, labelArea(*button, c.inset), fill), c.label.resolve(look.dark), 24));
        }
    }
}

TEST_F(PillButtonsTest, APressScalesTheCapsuleAboutItsCentreWithTheSpring)
{
    struct Case {
        const char *name;
        Maker maker;
        double scale;
    };
    // PrimaryButton shrinks less than the others: 0.98 takes 300 pixels to 294, while 0.97 takes
    // them to 291.
    const Case cases[] = {
        {"ink", make<InkButton>(QStringLiteral("Copy"), false), 0.97},
        {"ink large", make<InkButton>(QStringLiteral("Copy"), true), 0.97},
        {"tonal", make<TonalButton>(QStringLiteral("Copy"), false), 0.97},
        {"primary", make<PrimaryButton>(QStringLiteral("Continue"), 44.0), 0.98},
        {"aurora", make<AuroraButton>(QStringLiteral("Continue"), 46.0), 0.97},
        {"capsule", make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0), 0.97},
        {"ember", make<EmberButton>(QStringLiteral("Start"), false), 0.97},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto button = c.maker();
        const QMargins m = button->contentsMargins();
        // A wide capsule makes a small scale measurable. The margins are added on top so that the
        // capsule, not the widget, is 300 wide.
        button->resize(300 + m.left() + m.right(), button->sizeHint().height());
        const int row = int(button->frame().center().y());
        const QImage rest = render(*button);
        // Only pixels at least half opaque count, which leaves out the faint glow around the
        // Aurora and Ember capsules.
        const int restWidth = opaqueRun(rest, row);
        ASSERT_NEAR(restWidth, 300, 1);

        mouseDown(*button);
        ASSERT_TRUE(button->isDown());
        settle();
        // Rendered before the animation has been given time, so the width must still be that at
        // rest.
        EXPECT_EQ(opaqueRun(render(*button), row), restWidth) << "the press is animated, not a jump";
        advance(1.0);
        const QImage pressed = render(*button);
        // On 300 pixels the tolerance of 0.004 is 1.2 pixels, tight enough to tell 0.97 from 0.98,
        // which are 3 pixels apart.
        EXPECT_NEAR(double(opaqueRun(pressed, row)) / restWidth, c.scale, 0.004);
        // About the centre: as much comes off each end.
        auto firstOpaque = [&](const QImage &image) {
            // Gives the image width if the row has no such pixel.
            int x = 0;
            while (x < image.width() && qAlpha(image.pixel(x, row)) < 128)
                ++x;
            return x;
        };
        auto lastOpaque = [&](const QImage &image) {
            // Gives -1 if the row has no such pixel.
            int x = image.width() - 1;
            while (x >= 0 && qAlpha(image.pixel(x, row)) < 128)
                --x;
            return x;
        };
        // At 0.97 about 9 pixels go, 4.5 from each end. Whole pixels cannot always split that
        // evenly, hence the tolerance of 1.
        EXPECT_NEAR(firstOpaque(pressed) - firstOpaque(rest), lastOpaque(rest) - lastOpaque(pressed), 1);

        mouseUp(*button, QRectF(button->rect()).center());
        advance(1.0);
        // Compares the whole image, so the spring must come back to exactly the rest state and not
        // merely near it.
        EXPECT_EQ(render(*button), rest);
    }
}

TEST_F(PillButtonsTest, HoverTurnsTheSoftFillsToHairlineAndCapsuleOnlyWhileEnabled)
{
    struct Case {
        const char *name;
        Maker maker;
        bool enabled;
        bool hoverShows;
    };
    // Disabling separates the two kinds: the tonal button still answers the pointer, while the
    // capsule keeps its well fill.
    const Case cases[] = {
        {"tonal", make<TonalButton>(QStringLiteral("Copy"), false), true, true},
        {"tonal disabled, drawn as enabled", make<TonalButton>(QStringLiteral("Copy"), false), false, true},
        {"capsule", make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0), true, true},
        {"capsule disabled", make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0), false, false},
    };
    for (const Look &look : kLooks) {
        ThemeMode::setSystemDark(look.dark);
        const QColor well = Palette::well.resolve(look.dark), hairline = Palette::hairline.resolve(look.dark);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + look.name);
            auto button = sized(c.maker);
            button->setEnabled(c.enabled);
            pointerEnter(*button);
            advance(0.05);
            // Sampled 0.05 s into the hover, to be compared with the final colour below.
            const QColor during = render(*button).pixelColor(besideLabel(*button));
            advance(1.0);
            EXPECT_TRUE(near(render(*button).pixelColor(besideLabel(*button)), c.hoverShows ? hairline : well));
            if (c.hoverShows) {
                // A tolerance of 0 means that any difference from hairline will do. The check is
                // skipped where hover shows nothing, since the fill then stays at well throughout.
                EXPECT_FALSE(near(during, hairline, 0)) << "the hover is animated";
            }
            pointerLeave(*button);
            advance(1.0);
            EXPECT_TRUE(near(render(*button).pixelColor(besideLabel(*button)), well));
        }
    }
}

TEST_F(PillButtonsTest, InkTonalAndAuroraDrawDisabledExactlyAsEnabled)
{
    const Maker makers[] = {
        make<InkButton>(QStringLiteral("Copy"), false), make<InkButton>(QStringLiteral("Copy"), true),
        make<TonalButton>(QStringLiteral("Copy"), false), make<TonalButton>(QStringLiteral("Delete"), true),
        make<AuroraButton>(QStringLiteral("Continue"), 46.0)};
    for (const Look &look : kLooks) {
        ThemeMode::setSystemDark(look.dark);
        for (const Maker &maker : makers) {
            auto button = sized(maker);
            SCOPED_TRACE(button->metaObject()->className());
            const QImage enabled = render(*button);
            button->setEnabled(false);
            // The same button is rendered twice with only its enabled state changed, so any
            // difference comes from that.
            EXPECT_EQ(render(*button), enabled);
        }
    }
}

TEST_F(PillButtonsTest, DisabledPrimaryFadesItsFillAndDisabledCapsuleItsLabel)
{
    for (const Look &look : kLooks) {
        SCOPED_TRACE(look.name);
        ThemeMode::setSystemDark(look.dark);
        const QColor ink = Palette::ink.resolve(look.dark), well = Palette::well.resolve(look.dark);

        auto primary = sized(make<PrimaryButton>(QStringLiteral("Continue"), 44.0));
        primary->setEnabled(false);
        const QColor fill = render(*primary).pixelColor(besideLabel(*primary));
        // An 8-bit channel cannot hold 0.35 exactly: 0.35 × 255 = 89.25, and 89 / 255 is about
        // 0.349.
        EXPECT_NEAR(fill.alphaF(), 0.35, 0.01);
        // The opacity is dropped so that the colour alone is compared; the fill fades but must
        // stay ink.
        EXPECT_TRUE(near(QColor(fill.red(), fill.green(), fill.blue()), ink, 3));

        auto capsule = sized(make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0));
        // Measured rather than taken from the token, because the most inked pixel may fall short
        // of full ink. The disabled label is then judged against what this label really drew.
        const QColor enabledInk = farthestFrom(render(*capsule), labelArea(*capsule, 14), well);
        capsule->setEnabled(false);
        // blend moves each channel 0.4 of the way from fill to text: from 240 towards 20 it gives
        // 240 - 88 = 152.
        const QColor disabledInk = farthestFrom(render(*capsule), labelArea(*capsule, 14), well);
        EXPECT_TRUE(near(enabledInk, ink, 24));
        // The strongest pixel of the label lands 0.4 of the way from the fill to ink.
        EXPECT_TRUE(near(disabledInk, blend(well, enabledInk, 0.4), 4))
            << disabledInk.name().toStdString() << " vs " << blend(well, enabledInk, 0.4).name().toStdString();
    }
}

TEST_F(PillButtonsTest, CapsuleTintChangesNothing)
{
    for (const Look &look : kLooks) {
        ThemeMode::setSystemDark(look.dark);
        auto inked = sized(make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0));
        // Ember differs from ink only in the tint argument, so equal images show that the tint
        // reaches no pixel.
        auto embered = sized(make<CapsuleButton>(QStringLiteral("Licence"), Palette::ember, false, 28.0));
        EXPECT_EQ(render(*inked), render(*embered));
    }
}

TEST_F(PillButtonsTest, SizeComesFromTheLabelFontAndInsetAndPrimaryTakesTheWidth)
{
    const QString title = QStringLiteral("Sign in");
    auto width = [&](double fontSize, double inset) {
        // The sum is rounded up once, after both insets are added: a text of 46.2 with insets of
        // 14 gives 74.2, so 75.
        return int(std::ceil(QFontMetricsF(uiFont(fontSize, QFont::DemiBold)).horizontalAdvance(title) + 2 * inset));
    };
    EXPECT_EQ(PrimaryButton(title, 44).sizeHint(), QSize(width(15, 26), 44));
    // The label size switches at a height of 44: one point lower gives the 13-point font and an
    // inset of 18 in place of 15 and 26.
    EXPECT_EQ(PrimaryButton(title, 43).sizeHint(), QSize(width(13, 18), 43));
    EXPECT_EQ(InkButton(title, false).sizeHint(), QSize(width(13, 16), 32));
    EXPECT_EQ(InkButton(title, true).sizeHint(), QSize(width(15, 26), 46));
    EXPECT_EQ(TonalButton(title).sizeHint(), QSize(width(13, 14), 30));
    // The height passed in is used as it is, while font and inset stay those of the tonal button.
    EXPECT_EQ(CapsuleButton(title, Palette::ink, false, 24).sizeHint(), QSize(width(13, 14), 24));
    // The glowing buttons keep room for the glow: 18 at the sides, 13 above and 23 below.
    EXPECT_EQ(AuroraButton(title, 50).sizeHint(), QSize(width(15, 28) + 36, 50 + 36));
    // Both 36s are margin sums: 18 + 18 across and 13 + 23 down, so the 34-point capsule needs a
    // height of 70.
    EXPECT_EQ(EmberButton(title, false).sizeHint(), QSize(width(13, 18) + 36, 34 + 36));
    EXPECT_EQ(EmberButton(title, true).sizeHint(), QSize(width(15, 28) + 36, 46 + 36));
    EXPECT_EQ(EmberButton(title).contentsMargins(), QMargins(18, 13, 18, 23));

    QWidget row;
    // Adding the buttons to this layout makes them children of row, which deletes them, so the
    // plain new calls below need no delete.
    auto *layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *primary = new PrimaryButton(title, 44);
    auto *ink = new InkButton(title);
    layout->addWidget(primary);
    layout->addWidget(ink);
    row.resize(500, 60);
    // Applies the geometry at once, without waiting for the event loop, so the widths can be read
    // on the next lines.
    layout->activate();
    EXPECT_EQ(ink->width(), ink->sizeHint().width());
    // The primary button takes whatever is left: with a spacing of 6 and an ink button of 80 it
    // would be 414 wide. The sum holds only because the layout's own margins were set to 0.
    EXPECT_EQ(primary->width(), 500 - layout->spacing() - ink->width());
}

TEST_F(PillButtonsTest, OnlyTheCapsuleTakesClicks)
{
    const Maker makers[] = {make<InkButton>(QStringLiteral("Copy"), false),
                            make<TonalButton>(QStringLiteral("Copy"), false),
                            make<PrimaryButton>(QStringLiteral("Continue"), 44.0),
                            make<AuroraButton>(QStringLiteral("Continue"), 46.0),
                            make<CapsuleButton>(QStringLiteral("Licence"), Palette::ink, false, 28.0),
                            make<EmberButton>(QStringLiteral("Start"), false)};
    for (const Maker &maker : makers) {
        auto button = sized(maker);
        SCOPED_TRACE(button->metaObject()->className());
        int clicks = 0;
        QObject::connect(button.get(), &QAbstractButton::clicked, [&] { ++clicks; });
        const QRectF frame = button->frame();
        // The corner of the capsule's box lies outside its round end; so does the glow's room.
        for (const QPointF outside : {frame.topLeft() + QPointF(2, 2), frame.bottomRight() - QPointF(2, 2),
                                      QPointF(frame.center().x(), frame.bottom() + 2)}) {
            // Press and release go to the same point, so a missing click can only be due to where
            // that point lies.
            mouseDown(*button, outside);
            mouseUp(*button, outside);
        }
        EXPECT_EQ(clicks, 0);
        // The second point is 3 pixels in from the left end on the middle line, where the round
        // end is at its widest, so it still counts as inside.
        for (const QPointF inside : {frame.center(), QPointF(frame.left() + 3, frame.center().y())}) {
            mouseDown(*button, inside);
            mouseUp(*button, inside);
        }
        // The counter is not reset, so 2 stands for one click from each inside point and none from
        // the earlier ones.
        EXPECT_EQ(clicks, 2);
    }
}

TEST_F(PillButtonsTest, AuroraFillsTheEmberGradientOverItsGlow)
{
    AuroraButton button(QStringLiteral("Continue"), 46);
    button.resize(button.sizeHint());
    const QImage image = render(button);
    const QRectF frame = button.frame();
    const int y = int(frame.center().y());
    const QList<QColor> &ember = Theme::emberColors();
    // The gradient runs from the capsule's left edge to its right edge.
    EXPECT_TRUE(near(image.pixelColor(int(frame.left()) + 2, y), ember.front(), 6));
    // right() is one past the last pixel, so this mirrors the probe at left + 2.
    EXPECT_TRUE(near(image.pixelColor(int(frame.right()) - 3, y), ember.back(), 6));
    // The glow shows below the capsule, more than above it (it falls 5 points), and not far off.
    const QColor below = image.pixelColor(int(frame.center().x()), int(frame.bottom()) + 4);
    // Four pixels out, on either side, is still within the room kept for the glow, 13 above and 23
    // below.
    const QColor above = image.pixelColor(int(frame.center().x()), int(frame.top()) - 4);
    EXPECT_GT(below.alpha(), above.alpha());
    EXPECT_GT(above.alpha(), 0);
    // 0.28 × 255 is 71.4, cut to 71. The glow has to stay under that even close to the capsule.
    EXPECT_LT(below.alpha(), int(0.28 * 255));
    EXPECT_TRUE(near(QColor(below.red(), below.green(), below.blue()), rgb(0xF0457A), 3));
    // The widget's corner is 18 to the left of the capsule and 13 above it, so the glow must have
    // died out completely by there.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

} // namespace
} // namespace ravlo::ui
