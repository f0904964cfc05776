// The parts of the toast on their own: the dark pill button, the appear effect's values and the
// sharing of one line between two words.

#include <shell/toast/DarkPillButton.h>
#include <shell/toast/ToastWords.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>
#include <ui/tokens/ColorPair.h>
#include <ui/widgets/surfaces/ScaleFadeEffect.h>

namespace ravlo::shell {
namespace {

using namespace ui::testing;

class ToastPartsTest : public UiTest {};

TEST_F(ToastPartsTest, TheDarkPillIsAWhiteLabelOnAFaintCapsuleThatBrightensAndShrinksWhenPressed)
{
    DarkPillButton button(QStringLiteral("Undo"));
    button.resize(button.sizeHint());
    EXPECT_EQ(button.height(), 26);
    EXPECT_EQ(button.focusPolicy(), Qt::NoFocus);
    const int row = button.height() / 2;
    const QPoint beside(5, row); // on the capsule, before the label (12 points in)

    const QImage rest = render(button);
    EXPECT_TRUE(looksLike(rest.pixelColor(beside), ui::rgb(0xFFFFFF, 0.16), 2));
    EXPECT_TRUE(looksLike(strongest(rest, QRect(12, 4, button.width() - 24, 18)), QColor(Qt::white), 2))
        << "the label in white";
    // The capsule's ends, by any clear opacity (the fill is faint).
    const auto capsuleEnds = [row](const QImage &image) {
        return extent(image, QRect(0, row, image.width(), 1), Qt::Horizontal,
                      [](const QColor &c) { return c.alpha() >= 20; });
    };
    const auto restEnds = capsuleEnds(rest);
    ASSERT_TRUE(restEnds);
    EXPECT_EQ(restEnds->second - restEnds->first + 1, button.width());

    mouseDown(button);
    settle();
    EXPECT_TRUE(looksLike(render(button).pixelColor(beside), ui::rgb(0xFFFFFF, 0.16), 2)) << "the press animates";
    advance(1.0);
    const QImage pressed = render(button);
    EXPECT_TRUE(looksLike(pressed.pixelColor(QPoint(button.width() / 2 - 18, row)), ui::rgb(0xFFFFFF, 0.26), 2));
    // Scaled to 0.96 about the centre: the capsule's ends move in by 2 % of its width each.
    const auto ends = capsuleEnds(pressed);
    ASSERT_TRUE(ends);
    EXPECT_NEAR(ends->second - ends->first + 1, 0.96 * button.width(), 1.0);
    EXPECT_NEAR((ends->first + ends->second + 1) / 2.0, button.width() / 2.0, 0.5);

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    mouseUp(button);
    advance(1.0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(render(button), rest);

    // Only the capsule takes clicks: not its corners.
    click(button, QPointF(0.5, 0.5));
    EXPECT_EQ(clicks, 1);
}

TEST(ToastAppearEffectTest, ScaleBlurAndOpacityMoveWithTheProgress)
{
    struct Case {
        double progress;
        double scale;
        double blur;
        double opacity;
    };
    const Case cases[] = {
        {0.0, 0.86, 6.0, 0.0},      {0.5, 0.93, 3.0, 0.5},
        {1.0, 1.0, 0.0, 1.0},       {1.02, 1.0028, 0.0, 1.0}, // a spring past its end
        {-0.02, 0.8572, 6.12, 0.0},
    };
    ui::ScaleFadeEffect effect(0.86, 6, 0.0, 0.0); // the toast's appearance
    for (const Case &c : cases) {
        effect.setProgress(c.progress);
        EXPECT_NEAR(effect.scale(), c.scale, 1e-9) << c.progress;
        EXPECT_NEAR(effect.blurRadius(), c.blur, 1e-9) << c.progress;
        EXPECT_NEAR(effect.opacity(), c.opacity, 1e-9) << c.progress;
    }
}

TEST(ToastWordsTest, TwoWordsShareALineTheNarrowerKeepingItsWidth)
{
    struct Case {
        double heard, meant, room;
        double heardGets, meantGets;
    };
    const Case cases[] = {
        {100, 100, 300, 100, 100}, // both fit
        {100, 200, 300, 100, 200}, // exactly
        {50, 400, 300, 50, 250},   {400, 50, 300, 250, 50},
        {400, 400, 300, 150, 150}, {150, 400, 300, 150, 150}, // the narrower is exactly half
        {10, 10, -5, 0, 0},
    };
    for (const Case &c : cases) {
        const auto [heard, meant] = ToastWords::shareLine(c.heard, c.meant, c.room);
        EXPECT_EQ(heard, c.heardGets) << c.heard << " " << c.meant << " " << c.room;
        EXPECT_EQ(meant, c.meantGets) << c.heard << " " << c.meant << " " << c.room;
    }
}

} // namespace
} // namespace ravlo::shell
