/*
 * Checks the key cap's size, colours and shadow from its size hint and from rendered pixels. Most
 * tests go through draw(), which renders one key on a clear stage and returns the image with the
 * key's rectangle, so that sample points can be given relative to the key. The stage is larger
 * than the key because the shadow falls outside the widget and would be cut off in a picture of
 * the key alone.
 */
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/Keycap.h>

#include <QFontMetricsF>

namespace ravlo::ui {
namespace {

class KeycapTest : public testing::UiTest {
protected:
    // The key cap on a clear stage with room for its shadow, drawn in the given appearance.
    struct Drawn {
        QImage image;
        QRect key; // the key in the image
    };
    static Drawn draw(Keycap::Style style, bool large, const QString &label, bool dark)
    {
        // Set before the widgets are made, and still in force after the return; each caller
        // therefore names the appearance it wants.
        ThemeMode::setSystemDark(dark);
        QWidget stage;
        stage.setAttribute(Qt::WA_DontShowOnScreen); // on screen without a window of its own
        stage.resize(160, 140);
        // Being declared after the stage, the key is destroyed first and leaves its parent, which
        // must not delete an object on the stack.
        Keycap key(label, style, large, &stage);
        key.move(30, 20);
        key.resize(key.sizeHint());
        stage.show();
        // Both values are taken while the widgets still exist, so the result does not depend on
        // them.
        return {render(stage), key.geometry()};
    }

    // The pixel in the middle of the face that differs most from the face colour: a stem of the
    // label.
    static QColor labelInk(const Drawn &d, QColor face)
    {
        QColor best = face;
        // Below any possible difference, so the first pixel is taken even if it equals the face; a
        // face without a label gives back the face colour.
        int most = -1;
        const QPoint middle = d.key.center();
        // Meant for a large key: at 76 × 68 the window covers its rows 19 to 42 and columns 21 to
        // 52, all within the 64-point face. A small key is only 24 high, so the window would reach
        // past it.
        for (int y = middle.y() - 14; y < middle.y() + 10; ++y)
            for (int x = middle.x() - 16; x < middle.x() + 16; ++x) {
                const QColor c = d.image.pixelColor(x, y);
                const int diff = std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) +
                                 std::abs(c.blue() - face.blue());
                if (diff > most) {
                    most = diff;
                    best = c;
                }
            }
        return best;
    }
};

TEST_F(KeycapTest, TakesTheMinimumSizesAndGrowsWithItsLabel)
{
    // The second term of each height is the lip below the face: 2 points small, 4 large.
    EXPECT_EQ(Keycap(QStringLiteral("x")).sizeHint(), QSize(26, 22 + 2));
    EXPECT_EQ(Keycap(QStringLiteral("A"), Keycap::Style::Light, true).sizeHint(), QSize(76, 64 + 4));
    // Longer labels: 7 (or 20) points beside the text, which is plain: markup is shown as written.
    for (bool large : {false, true}) {
        const QString label = QStringLiteral("<b>right Ctrl</b>");
        const Keycap key(label, Keycap::Style::Surface, large);
        const FontToken font = large ? FontToken{24, QFont::DemiBold, true} : Typo::key;
        const double text = QFontMetricsF(font.font()).horizontalAdvance(label);
        // The padding counts twice, 2 × 7 = 14 or 2 × 20 = 40, and the sum is rounded up so that a
        // fraction of a point never cuts the label.
        EXPECT_EQ(key.sizeHint().width(), int(std::ceil(text + (large ? 40 : 14))));
        EXPECT_EQ(key.accessibleName(), label);
    }
}

TEST_F(KeycapTest, FaceEdgeAndLabelTakeTheirStyleColours)
{
    struct Case {
        Keycap::Style style;
        bool dark;
        QColor face, edge, label;
    };
    const Case cases[] = {
        {Keycap::Style::Surface, false, Palette::surface.day.color(), Palette::hairline.day.color(),
         Palette::ink.day.color()},
        {Keycap::Style::Surface, true, Palette::surface.night.color(), Palette::hairline.night.color(),
         Palette::ink.night.color()},
        {Keycap::Style::Light, false, rgb(0xFBFBFA), rgb(0xD6D5D0), rgb(0x18181B)},
        {Keycap::Style::Light, true, rgb(0xFBFBFA), rgb(0xD6D5D0), rgb(0x18181B)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "style " << int(c.style) << (c.dark ? " night" : " day"));
        const Drawn d = draw(c.style, true, QStringLiteral("W"), c.dark);
        const int middle = d.key.center().x();
        // Halfway down the 64-point face, and 8 points in, which is short of the 20-point padding
        // and so clear of the label.
        EXPECT_TRUE(testing::near(d.image.pixelColor(d.key.left() + 8, d.key.top() + 32), c.face));
        EXPECT_TRUE(testing::near(d.image.pixelColor(middle, d.key.bottom() - 1), c.edge)); // the lip
        // The wide tolerance allows for antialiasing, which can keep even the strongest pixel of a
        // thin stem from the full label colour.
        EXPECT_TRUE(testing::near(labelInk(d, c.face), c.label, 40));
    }
}

TEST_F(KeycapTest, LightLooksTheSameInBothAppearancesAndSurfaceFollows)
{
    for (bool large : {false, true}) {
        // Comparing whole images takes in the shadow too, which the colour test does not sample.
        EXPECT_EQ(draw(Keycap::Style::Light, large, QStringLiteral("fn"), false).image,
                  draw(Keycap::Style::Light, large, QStringLiteral("fn"), true).image);
        EXPECT_NE(draw(Keycap::Style::Surface, large, QStringLiteral("fn"), false).image,
                  draw(Keycap::Style::Surface, large, QStringLiteral("fn"), true).image);
    }
}

TEST_F(KeycapTest, TheEdgeCastsItsShadowBeyondTheWidget)
{
    // Large: radius 14 (sigma 7), 8 down; light: black at 0.25. Small: radius 1.5, 1 down, 0.06.
    const Drawn large = draw(Keycap::Style::Light, true, QStringLiteral("A"), false);
    const int middle = large.key.center().x();
    EXPECT_GT(qAlpha(large.image.pixel(middle, large.key.bottom() + 6)), 20);
    // Read 8 points below the key's centre, as the shadow lies that much lower than the key.
    EXPECT_GT(qAlpha(large.image.pixel(large.key.left() - 3, large.key.center().y() + 8)), 5);
    EXPECT_EQ(qAlpha(large.image.pixel(middle, large.key.top() - 20)), 0); // it falls downwards

    const Drawn small = draw(Keycap::Style::Surface, false, QStringLiteral("fn"), false);
    // The first row below the widget; 0.06 × 255 = 15.3, so its alpha may be at most 16.
    const QRgb below = small.image.pixel(small.key.center().x(), small.key.bottom() + 1);
    EXPECT_GT(qAlpha(below), 0);
    EXPECT_LE(qAlpha(below), int(0.06 * 255) + 1);
}

} // namespace
} // namespace ravlo::ui
