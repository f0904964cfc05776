/*
 * Checks a single-line text field with an optional leading symbol, a placeholder and a focus ring
 * that fades. Positions are verified by comparing the columns where ink appears with a reference
 * drawing or a measured text width, and colours by sampling pixels or reading the line edit's
 * palette. The focus test needs a real, active window with a second widget to hold the focus, and
 * steps through the fade with advance().
 */
#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/WellField.h>

#include <QLineEdit>
#include <QPainter>

namespace ravlo::ui {
namespace {

using namespace testing;

class WellFieldTest : public testing::UiTest {
protected:
    // Where `text` in Typo.body first lays ink when drawn from x.
    static int firstInkOf(const QString &text, double x)
    {
        // A reference drawing of the same text in the same font. Comparing first ink columns, not
        // x itself, takes in the blank space before the first glyph. The baseline of 22 affects
        // rows alone, so it does not change the result.
        QImage image(240, 34, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        {
            // The inner block ends the painter before the image is read.
            QPainter p(&image);
            p.setFont(Typo::body.font());
            p.setPen(Qt::black);
            p.drawText(QPointF(x, 22), text);
        }
        // The text must leave some ink, as value() throws when no column was found.
        return inkColumns(image, image.rect(), Qt::white).value().first;
    }

    static QColor ringOver(const QColor &well, bool dark, double opacity)
    {
        const QColor ink = Palette::ink.resolve(dark);
        // Mixes the ink over the well channel by channel: with a well of 240, an ink of 20 and an
        // opacity of 0.5, the result is 130.
        const auto mix = [&](int a, int b) { return int(std::lround(a + (b - a) * opacity)); };
        return QColor(mix(well.red(), ink.red()), mix(well.green(), ink.green()), mix(well.blue(), ink.blue()));
    }
};

TEST_F(WellFieldTest, TextStartsAtTheInsetOrEightAfterTheSymbol)
{
    struct Case {
        QString symbol;
        double textLeft;
    };
    // With a symbol, the text starts after the inset of 12, the symbol's 12 and a gap of 8, at 32.
    for (const Case &c : {Case{QString(), 12}, Case{QStringLiteral("magnifyingglass"), 12 + 12 + 8}}) {
        SCOPED_TRACE(c.symbol.toStdString());
        WellField field(QString(), c.symbol);
        field.resize(240, 34);
        field.setText(QStringLiteral("Hello"));
        const QImage image = render(field);
        const QColor well = Palette::well.resolve(false);
        // Starts 4 before the expected position, so text that begins slightly too early is caught
        // as well.
        const QRect textArea(int(c.textLeft) - 4, 6, 100, 22); // clear of the rounded corners
        EXPECT_EQ(inkColumns(image, textArea, well).value().first, firstInkOf(QStringLiteral("Hello"), c.textLeft));
        // Ends where the text area begins: with the text at 32 it covers columns 4 to 27, and with
        // the text at 12 columns 4 to 7, which must be empty.
        const auto symbol = inkColumns(image, QRect(4, 6, int(c.textLeft) - 8, 22), well);
        EXPECT_EQ(bool(symbol), !c.symbol.isEmpty());
        if (symbol) {
            EXPECT_GE(symbol->first, 12);
            EXPECT_LE(symbol->second, 24);
        }
    }
}

TEST_F(WellFieldTest, TheFocusRingFadesInWhileFocusedAndOutAfter)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        QWidget window;
        auto *other = new QLineEdit(&window); // first in the window: it takes the focus at start
        auto *field = new WellField(QStringLiteral("Search"), QString(), &window);
        window.resize(300, 80);
        field->setGeometry(10, 10, 240, 34);
        other->setGeometry(10, 50, 100, 20);
        window.show();
        // A widget reports hasFocus() only in the active window, so activation and settle() must
        // come before the focus checks.
        QApplication::setActiveWindow(&window);
        settle();
        ASSERT_TRUE(other->hasFocus());
        EXPECT_EQ(field->ringOpacity(), 0);
        const QColor well = Palette::well.resolve(dark);
        // The middle of the field's top row, where the ring runs and the rounded corners are far
        // away.
        const QPoint top(120, 0);
        EXPECT_TRUE(testing::near(render(*field).pixelColor(top), well));

        field->lineEdit()->setFocus();
        ASSERT_TRUE(field->lineEdit()->hasFocus());
        advance(1);
        // 0.5 is the ring at its strongest, so the ink stays half mixed with the well.
        EXPECT_EQ(field->ringOpacity(), 0.5);
        EXPECT_TRUE(testing::near(render(*field).pixelColor(top), ringOver(well, dark, 0.5), 3));

        other->setFocus();
        // Short enough to catch the ring on its way out; the longer step below lets it finish.
        advance(0.03);
        EXPECT_GT(field->ringOpacity(), 0); // fading
        EXPECT_LT(field->ringOpacity(), 0.5);
        advance(1);
        EXPECT_EQ(field->ringOpacity(), 0);
        EXPECT_TRUE(testing::near(render(*field).pixelColor(top), well));
    }
}

TEST_F(WellFieldTest, TextAndPlaceholderAreShownAsWrittenInTheirColours)
{
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "night" : "day");
        ThemeMode::setSystemDark(dark);
        WellField field(QStringLiteral("<b>x</b>"));
        field.resize(240, 34);
        const QColor well = Palette::well.resolve(dark);
        const QRect textArea(8, 6, 200, 22);
        // The field has no text yet, so the ink found here is the placeholder's.
        QImage image = render(field);
        auto ink = inkColumns(image, textArea, well);
        ASSERT_TRUE(ink);
        EXPECT_GT(ink->second - ink->first + 1,
                  QFontMetricsF(Typo::body.font()).horizontalAdvance(QStringLiteral("<b>x</b>")) - 3);
        // The colour is taken from the palette because smoothed glyph edges are blends with the
        // well and seldom show the pure colour.
        EXPECT_EQ(field.lineEdit()->palette().color(QPalette::PlaceholderText), Palette::ink3.resolve(dark));

        // Text replaces the placeholder, so the second measurement covers the typed string alone.
        field.setText(QStringLiteral("<i>y</i>"));
        image = render(field);
        ink = inkColumns(image, textArea, well);
        ASSERT_TRUE(ink);
        EXPECT_GT(ink->second - ink->first + 1,
                  QFontMetricsF(Typo::body.font()).horizontalAdvance(QStringLiteral("<i>y</i>")) - 3);
        EXPECT_EQ(field.lineEdit()->palette().color(QPalette::Text), Palette::ink.resolve(dark));
    }
}

} // namespace
} // namespace ravlo::ui
