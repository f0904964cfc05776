/*
 * Tests the lookup from symbol names to glyphs of an icon font and the drawing of those glyphs.
 * The lookup tests go through symbolNames(), hasSymbol() and symbolGlyph(). The drawing tests
 * render into a transparent image with drawn(), then compare whole images or measure the inked
 * pixels with inkBounds(). The fixture creates the application first, because fonts need one.
 */
#include "ui/tokens/Symbols.h"

#include "base/tests/LogCapture.h"
#include "ui/testing/UiTest.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <gtest/gtest.h>

namespace ravlo::ui {
namespace {

using ravlo::testing::LogCapture;

// Symbols are drawn with the real font on the offscreen platform, at 96 dpi whatever the
// machine says.
class SymbolsTest : public ::testing::Test {
protected:
    // Qt's font classes need a running QGuiApplication, so it has to exist before a test asks for
    // a font.
    void SetUp() override { ui::testing::uiApplication(); }
};

QImage blankImage(QSize size = {96, 96})
{
    // A new QImage holds undefined pixels. Without the fill, stray alpha would count as ink and
    // equal drawings could compare unequal.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The weight defaults to DemiBold; the test of weights passes its own.
QImage drawn(QStringView name, const QRectF &box, qreal pointSize, QFont::Weight weight = QFont::DemiBold)
{
    QImage image = blankImage();
    QPainter painter(&image);
    drawSymbol(painter, box, name, pointSize, Qt::black, weight);
    return image;
}

// The smallest rectangle holding every pixel with ink; empty when nothing was drawn.
QRect inkBounds(const QImage &image)
{
    // A default QRect is null, and uniting it with another gives the other, so the first inked
    // pixel sets the bounds instead of stretching them from the origin.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

TEST_F(SymbolsTest, EveryNameHasAGlyphOfTheMaterialIconsFont)
{
    const QFont font = symbolFont(13);
    // QFont silently falls back to another family when the requested one is absent, so the
    // resolved family is checked before any glyph is.
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Material Icons"))
        << "the symbol font is not installed (fonts-material-design-icons-iconfont)";
    const QFontMetricsF metrics(font);
    // Loads the font file directly, past the font database and its fallbacks, so the glyph indexes
    // below belong to this file alone.
    const QRawFont raw(QStringLiteral(RAVLO_SYMBOL_FONT_FILE), 24);
    ASSERT_TRUE(raw.isValid()) << RAVLO_SYMBOL_FONT_FILE;

    const QStringList names = symbolNames();
    ASSERT_FALSE(names.isEmpty());
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(hasSymbol(name));
        const QString glyph = symbolGlyph(name);
        // One UTF-16 unit means the code point lies below U+10000, which lets the next line read
        // it from a single QChar without joining surrogates.
        ASSERT_EQ(glyph.size(), 1);
        const char32_t codePoint = glyph.at(0).unicode();
        EXPECT_TRUE(metrics.inFontUcs4(codePoint));
        const QList<quint32> indexes = raw.glyphIndexesForString(glyph);
        ASSERT_EQ(indexes.size(), 1);
        // Index 0 is the glyph a font shows for characters it lacks.
        EXPECT_NE(indexes.front(), 0u) << "the font maps the code point to its missing glyph";
        // A glyph can be mapped and still be blank, which would draw nothing.
        EXPECT_FALSE(raw.pathForGlyph(indexes.front()).isEmpty()) << "the glyph has no outline";
    }
}

TEST_F(SymbolsTest, TheNamesTheViewsUseAreInTheTable)
{
    // A sample across the views: the badge of the tray icon, the menus, the settings rows and
    // the sign-in form.
    for (const char16_t *name : {u"checkmark",
                                 u"mic.fill",
                                 u"chevron.up.chevron.down",
                                 u"xmark",
                                 u"sparkles",
                                 u"waveform",
                                 u"speaker.wave.2.fill",
                                 u"hand.tap.fill",
                                 u"escape",
                                 u"command",
                                 u"power",
                                 u"dock.rectangle",
                                 u"arrow.down.circle.fill",
                                 u"text.bubble.fill",
                                 u"character.book.closed.fill",
                                 u"envelope.fill",
                                 u"arrow.counterclockwise",
                                 u"exclamationmark",
                                 u"clock",
                                 u"ellipsis",
                                 u"mic.slash.fill",
                                 u"apple.logo"})
        EXPECT_TRUE(hasSymbol(name)) << QString::fromUtf16(name).toStdString();
}

TEST_F(SymbolsTest, OnlyExactNamesAreKnown)
{
    // Neighbours in the sorted table, prefixes and near misses must not find a glyph.
    for (const char16_t *name : {u"", u"checkmar", u"checkmark.fill", u"Checkmark", u"checkmark ", u" xmark", u"mic.",
                                 u"chevron", u"chevron.up", u"zzz", u"a", u"lock.shield"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        // Both functions must agree: a name that is not known also yields an empty glyph.
        EXPECT_FALSE(hasSymbol(name));
        EXPECT_TRUE(symbolGlyph(name).isEmpty());
    }
    // A view of part of a longer text is looked up by its own characters only.
    const QString longer = QStringLiteral("checkmark.shield.fill");
    // The view covers the first 9 characters, "checkmark", but the text goes on behind it with no
    // terminator. A lookup that ignored the view's length would find the longer name.
    EXPECT_EQ(symbolGlyph(QStringView(longer).left(9)), symbolGlyph(u"checkmark"));
    // The two names need different glyphs, or the line above would pass whichever was found.
    EXPECT_NE(symbolGlyph(u"checkmark"), symbolGlyph(u"checkmark.shield.fill"));
}

TEST_F(SymbolsTest, TheFontIsDesignPointsAndItsEmIsSquare)
{
    // At 96 dpi a typographic point is 96 / 72 pixels, so a size of 22 taken as points would give
    // about 29 pixels, well outside the tolerance of 1.
    for (const qreal pointSize : {7.0, 12.6, 22.0}) {
        SCOPED_TRACE(pointSize);
        const QFont font = symbolFont(pointSize, QFont::Bold);
        const QFontMetricsF metrics(font);
        const qreal em = pointSize; // one design point is one logical pixel
        EXPECT_NEAR(metrics.ascent() + metrics.descent(), em, 1.0);
        // The advance is the glyph's width including its margins. When it equals the line height
        // the cell is square.
        EXPECT_NEAR(metrics.horizontalAdvance(symbolGlyph(u"xmark")), metrics.ascent() + metrics.descent(), 0.5);
    }
}

TEST_F(SymbolsTest, DrawsTheGlyphCentredInTheBox)
{
    // "plus" is symmetric about the centre of its em square, so its ink centre is the box's.
    struct Case {
        QRectF box;
        qreal pointSize;
    };
    // The boxes are square, wide, tall and offset by half a pixel, so a mix-up of width and height
    // or of an origin shows.
    for (const Case &c : {Case{{10, 10, 28, 28}, 12.6}, Case{{40, 20, 50, 30}, 18}, Case{{0, 60, 20, 36}, 9},
                          Case{{30.5, 30.5, 22, 22}, 10}}) {
        SCOPED_TRACE(QStringLiteral("box %1,%2 %3x%4 at %5 pt")
                         .arg(c.box.x())
                         .arg(c.box.y())
                         .arg(c.box.width())
                         .arg(c.box.height())
                         .arg(c.pointSize)
                         .toStdString());
        const QRect ink = inkBounds(drawn(u"plus", c.box, c.pointSize));
        ASSERT_FALSE(ink.isEmpty());
        // toAlignedRect() grows outwards to whole pixels: 30.5 to 52.5 becomes 30 to 53, which
        // leaves room for antialiased edges.
        EXPECT_TRUE(c.box.toAlignedRect().contains(ink));
        // Converted first because QRect::center() rounds to whole pixels: ink 4 pixels wide from x
        // = 10 has its centre at 12, while QRect gives 11.
        const QPointF inkCentre = QRectF(ink).center();
        EXPECT_NEAR(inkCentre.x(), c.box.center().x(), 1.0);
        EXPECT_NEAR(inkCentre.y(), c.box.center().y(), 1.0);
    }
}

TEST_F(SymbolsTest, EverySymbolPutsInkInsideItsBoxOnly)
{
    const QRectF box(20, 20, 40, 40);
    for (const QString &name : symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        const QRect ink = inkBounds(drawn(name, box, 24)); // 32 px, a glyph as large as the box allows
        // An empty rectangle must stop here, since missing ink is a different failure from ink
        // outside the box.
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_TRUE(box.toAlignedRect().contains(ink));
    }
}

TEST_F(SymbolsTest, DrawsInTheColourAndLeavesThePainterAsItWas)
{
    QImage image = blankImage();
    QPainter painter(&image);
    // Pen and font are set to unusual values, so a painter merely reset to its defaults would not
    // pass.
    const QPen pen(Qt::green, 3);
    const QFont font(QStringLiteral("DejaVu Sans"), 5);
    painter.setPen(pen);
    painter.setFont(font);
    drawSymbol(painter, QRectF(0, 0, 96, 96), u"lock.fill", 40, QColor(200, 30, 10));
    // Compared while the painter is still active, as end() drops its state.
    EXPECT_EQ(painter.pen(), pen);
    EXPECT_EQ(painter.font(), font);
    // Finishes the drawing before the pixels are read.
    painter.end();

    // Every fully covered pixel has the colour, and the lock's body covers some.
    int solid = 0;
    // Only pixels with alpha 255 are compared. Edge pixels are stored premultiplied, and their
    // colour loses precision when converted back.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) {
                ++solid;
                ASSERT_EQ(image.pixelColor(x, y), QColor(200, 30, 10)) << x << "," << y;
            }
    // Without this the test would pass on an image with no solid pixel at all.
    EXPECT_GT(solid, 0);
}

TEST_F(SymbolsTest, EveryWeightDrawsTheRegularOutline)
{
    const QRectF box(0, 0, 96, 96);
    for (const char16_t *name : {u"checkmark", u"memorychip", u"gearshape"}) {
        SCOPED_TRACE(QString::fromUtf16(name).toStdString());
        const QImage regular = drawn(name, box, 10, QFont::Normal);
        // Qt can embolden a font artificially when a heavier weight is asked for than the family
        // has; identical images show that this does not happen.
        for (const QFont::Weight weight : {QFont::DemiBold, QFont::Bold, QFont::Black})
            EXPECT_EQ(drawn(name, box, 10, weight), regular) << "weight " << weight;
    }
}

TEST_F(SymbolsTest, AnUnknownNameDrawsNothingAndWarnsOncePerName)
{
    // Starts capturing before the first draw, so no warning is missed.
    LogCapture log;
    const QImage blank = blankImage();
    // The first name returns after another one, so remembering just the last warned name would
    // give a third message.
    for (const char16_t *name : {u"no.such.symbol", u"no.such.symbol", u"another.missing", u"no.such.symbol"})
        EXPECT_EQ(drawn(name, QRectF(0, 0, 96, 96), 20), blank);
    EXPECT_EQ(log.texts(QtWarningMsg, "ravlo.ui"), (std::vector<std::string>{R"(no symbol named "no.such.symbol")",
                                                                             R"(no symbol named "another.missing")"}));
}

} // namespace
} // namespace ravlo::ui
