/*
 * Checks the two buttons that are only a label, LinkButton and TextButton: their size, hit area,
 * colours and literal text. With no fill behind the label, the most opaque pixel of a render gives
 * both the label's colour and its dimming. Expected geometry is computed from the same 13-point
 * semibold font the buttons are expected to use. Hover needs time to pass before it is read,
 * whereas a press and its release are read at once.
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/buttons/TextButton.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

using namespace testing;

class LabelButtonsTest : public UiTest {};

// No layout sizes these buttons, so the size hint is applied by hand; the caller owns the result.
template <typename Button> std::unique_ptr<Button> sized(const QString &text, ColorPair color)
{
    auto button = std::make_unique<Button>(text, color);
    button->resize(button->sizeHint());
    return button;
}

// The total opacity of column `x` between rows `top` and `bottom` (inclusive), in pixels of
// full opacity.
double columnInk(const QImage &image, int x, int top, int bottom)
{
    // Summing makes the result independent of how antialiasing spreads a line over rows: opacities
    // of 255 and 51 add up to 1.2, as would any other split of the same line.
    double sum = 0;
    for (int y = top; y <= bottom; ++y)
        sum += qAlpha(image.pixel(x, y)) / 255.0;
    return sum;
}

TEST_F(LabelButtonsTest, TheLabelsOwnSizeAndRectangularHitArea)
{
    const QFontMetricsF metrics(uiFont(13, QFont::DemiBold));
    const QString text = QStringLiteral("Show all");
    // Both measures are rounded up so that the text fits, with no inset: an advance of 52.3 gives
    // a width of 53.
    const QSize expected(int(std::ceil(metrics.horizontalAdvance(text))), int(std::ceil(metrics.height())));
    auto link = sized<LinkButton>(text, Palette::ink);
    auto words = sized<TextButton>(text, Palette::ink2);
    EXPECT_EQ(link->sizeHint(), expected);
    EXPECT_EQ(words->sizeHint(), expected);
    for (QAbstractButton *button :
         {static_cast<QAbstractButton *>(link.get()), static_cast<QAbstractButton *>(words.get())}) {
        int clicks = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
        mouseDown(*button, QPointF(0.5, 0.5)); // the very corner belongs to the rectangle
        mouseUp(*button, QPointF(0.5, 0.5));
        EXPECT_EQ(clicks, 1);
    }
}

TEST_F(LabelButtonsTest, LinkUnderlineStaysAtHalfTheTintWhileOnlyTheTextDims)
{
    const QString text = QStringLiteral("Show all");
    const QFontMetricsF metrics(uiFont(13, QFont::DemiBold));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        auto link = sized<LinkButton>(text, Palette::ember);
        const QImage rest = render(*link);

        // The middle of the space between the words crosses only the underline.
        const double left = (link->width() - metrics.horizontalAdvance(text)) / 2;
        // Advances past "Show " and then back by half a space, which lands in the middle of the
        // gap. left accounts for the text being centred in a width that was rounded up.
        const int gap = int(left + metrics.horizontalAdvance(QStringLiteral("Show ")) -
                            metrics.horizontalAdvance(QLatin1Char(' ')) / 2);
        // A font may report a line thinner than a pixel; the underline is expected to be at least
        // 1 thick.
        const double thickness = std::max(metrics.lineWidth(), 1.0);
        const double restLine = columnInk(rest, gap, 0, rest.height() - 1);
        EXPECT_NEAR(restLine, 0.5 * thickness, 0.05);
        const QColor restStroke = strongest(rest, rest.rect());
        EXPECT_EQ(restStroke.alpha(), 255);
        EXPECT_TRUE(near(restStroke, Palette::ember.resolve(dark)));

        mouseDown(*link);
        ASSERT_TRUE(link->isDown());
        const QImage pressed = render(*link); // no animation: the press shows at once
        EXPECT_NEAR(columnInk(pressed, gap, 0, pressed.height() - 1), restLine, 0.01);
        // 0.6 × 255 = 153 is still above the underline's half opacity, about 128, so the strongest
        // pixel belongs to the text even when dimmed.
        EXPECT_NEAR(strongest(pressed, pressed.rect()).alpha(), 0.6 * 255, 2);

        // Disabled, it draws as enabled.
        mouseUp(*link, QRectF(link->rect()).center());
        // The button is released first, so that the comparison with rest is not mixed with a
        // pressed look.
        link->setEnabled(false);
        EXPECT_EQ(render(*link), rest);
    }
}

TEST_F(LabelButtonsTest, TextButtonHoverPressAndDisabledLooks)
{
    const QString text = QStringLiteral("Cancel");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        const QColor color = Palette::ember.resolve(dark), ink = Palette::ink.resolve(dark);
        auto words = sized<TextButton>(text, Palette::ember);
        const QColor rest = strongest(render(*words), words->rect());
        EXPECT_EQ(rest.alpha(), 255);
        EXPECT_TRUE(near(rest, color));

        pointerEnter(*words);
        advance(1.0);
        const QImage hovered = render(*words);
        EXPECT_TRUE(near(strongest(hovered, words->rect()), ink));

        mouseDown(*words);
        EXPECT_NEAR(strongest(render(*words), words->rect()).alpha(), 0.6 * 255, 2) << "the press shows at once";
        mouseUp(*words, QRectF(words->rect()).center());
        // No time passes between release and render, so the dimming must end at once while the
        // hover colour stays.
        EXPECT_EQ(render(*words), hovered);

        pointerLeave(*words);
        advance(1.0);
        // Disabled only after the hover has faded, so any ink colour seen below would have to come
        // from the new pointer entry.
        words->setEnabled(false);
        pointerEnter(*words);
        advance(1.0);
        const QColor disabled = strongest(render(*words), words->rect());
        // 0.4 × 255 = 102.
        EXPECT_NEAR(disabled.alpha(), 0.4 * 255, 2);
        EXPECT_TRUE(near(opaque(disabled), color, 3)) << "the pointer changes nothing while disabled";
    }
}

TEST_F(LabelButtonsTest, LabelsAreDrawnAsTheLiteralText)
{
    // The first string would lose its tags if taken as rich text, and the second its ampersands if
    // they were read as shortcut markers.
    for (const QString &text : {QStringLiteral("<b>x</b>"), QStringLiteral("Save && &Quit")}) {
        SCOPED_TRACE(text.toStdString());
        auto words = sized<TextButton>(text, Palette::ink);
        EXPECT_EQ(words->text(), text);

        QImage expected(words->size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the image is compared.
            QPainter p(&expected);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.setFont(uiFont(13, QFont::DemiBold));
            // Resolved for the day look, so the dark look must be off when this test runs.
            p.setPen(Palette::ink.resolve(false));
            // Without Qt::TextShowMnemonic, drawText leaves ampersands as they are.
            p.drawText(QRectF(words->rect()), Qt::AlignCenter | Qt::TextSingleLine, text);
        }
        EXPECT_EQ(render(*words), expected);
    }
}

} // namespace
} // namespace ravlo::ui
