/*
 * Checks the icon button's circle, symbol, help texts and round hit area through rendered pixels
 * and pointer events. The symbol's opacity at rest is measured first and then used to predict its
 * colour once the circle is behind it. Since hover and press are animated, each is given a full
 * second before its final look is read. Fixed probe coordinates rely on the sizes passed to the
 * constructors.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/PlainText.h>
#include <ui/widgets/buttons/IconButton.h>

namespace ravlo::ui {
namespace {

using namespace testing;

class IconButtonTest : public UiTest {};

TEST_F(IconButtonTest, TheCircleShowsOnlyUnderThePointerAndTheSymbolTurnsInk)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        IconButton button(QStringLiteral("xmark"), QStringLiteral("Remove"), Palette::ember, 28);
        button.resize(button.sizeHint());
        // The fixed probes below hold only at this size: (3, 14) is 11 from the centre, within the
        // radius of 14, and left of a 12.6-point symbol.
        ASSERT_EQ(button.size(), QSize(28, 28));
        // Inside the circle, away from the symbol in its middle.
        const QPoint rim(3, 14);

        const QImage rest = render(button);
        EXPECT_EQ(rest.pixelColor(rim).alpha(), 0);
        const QColor symbol = strongest(rest, rest.rect());
        EXPECT_GT(symbol.alpha(), 200); // the strokes of a 12.6-point symbol cover few pixels whole
        EXPECT_TRUE(near(opaque(symbol), Palette::ember.resolve(dark), 3));

        pointerEnter(button);
        advance(1.0);
        const QImage hovered = render(button);
        const QColor well = Palette::well.resolve(dark);
        EXPECT_TRUE(near(hovered.pixelColor(rim), well));
        // Trimming 6 from each side leaves a 16 by 16 box that lies wholly inside the circle.
        // Transparent corners would otherwise be picked as the pixels farthest from well.
        const QColor stroke = farthestFrom(hovered, hovered.rect().adjusted(6, 6, -6, -6), well);
        // The opacity at rest tells how much of the pixel the stroke covers. At 204, for example,
        // the expected colour lies 204 / 255 = 0.8 of the way from well to ink.
        EXPECT_TRUE(near(stroke, blend(well, Palette::ink.resolve(dark), symbol.alpha() / 255.0), 4))
            << stroke.name().toStdString();

        pointerLeave(button);
        advance(1.0);
        EXPECT_EQ(render(button), rest);
    }
}

TEST_F(IconButtonTest, TheSymbolTakesAboutFortyFivePercentOfTheSize)
{
    IconButton button(QStringLiteral("plus"), QStringLiteral("Add"), Palette::ink, 40);
    button.resize(button.sizeHint());
    const QImage image = render(button);
    // Starts null, and uniting a null rectangle with a pixel gives just that pixel, so the result
    // is the bounding box of everything drawn.
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                ink |= QRect(x, y, 1, 1);
    // A plus fills most of its em square of 0.45 × 40 = 18 points, centred in the button.
    EXPECT_LE(ink.width(), 19);
    EXPECT_GE(ink.width(), 10);
    // Pixels 0 to 39 have their middle at 19.5. QRect::center() gives whole numbers, so some
    // tolerance is needed.
    EXPECT_NEAR(ink.center().x(), 19.5, 1.5);
    EXPECT_NEAR(ink.center().y(), 19.5, 1.5);
}

TEST_F(IconButtonTest, PressHelpAndHitArea)
{
    IconButton button(QStringLiteral("xmark"), QStringLiteral("<b>Remove</b>"), Palette::ink, 28);
    button.resize(button.sizeHint());
    EXPECT_EQ(button.toolTip(), plainToolTip(QStringLiteral("<b>Remove</b>")));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("<b>Remove</b>"));

    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    // (1.5, 1.5) is about 17.7 from the centre, beyond the radius of 14.
    mouseDown(button, QPointF(1.5, 1.5)); // the square's corner is outside the circle
    mouseUp(button, QPointF(1.5, 1.5));
    EXPECT_EQ(clicks, 0);

    pointerEnter(button);
    advance(1.0);
    const QImage hovered = render(button);
    // Taken while hovered, because at rest there is no circle to compare with.
    const QColor rimBefore = hovered.pixelColor(3, 14);
    mouseDown(button);
    advance(1.0);
    const QImage pressed = render(button);
    // Scaled to 0.97 about the centre: the circle's leftmost pixels thin; and darker by 0.03.
    EXPECT_LT(pressed.pixelColor(0, 14).alpha(), hovered.pixelColor(0, 14).alpha());
    const QColor rimAfter = pressed.pixelColor(3, 14);
    // 0.03 × 255 = 7.65, about 8 steps.
    EXPECT_NEAR(rimAfter.red(), rimBefore.red() - 8, 2);
    EXPECT_NEAR(rimAfter.blue(), rimBefore.blue() - 8, 2);
    mouseUp(button, QRectF(button.rect()).center());
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace ravlo::ui
