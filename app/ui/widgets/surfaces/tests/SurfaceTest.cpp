#include <ui/paint/Shapes.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/surfaces/GlassSurface.h>
#include <ui/widgets/surfaces/OutsideShadow.h>
#include <ui/widgets/surfaces/SoftGlow.h>

#include <QAccessible>
#include <QPainter>

namespace ravlo::ui {
namespace {

// A 100 × 40 glass rectangle with nothing on it.
class Pane : public QWidget {
public:
    explicit Pane(bool night) : glass_(roundedRect(QRectF(0, 0, 100, 40), 0), night) { resize(100, 40); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        glass_.paintBehind(p, this);
        glass_.paintOver(p, this);
    }

private:
    GlassSurface glass_;
};

// `top` composited over `bottom` (both unpremultiplied).
QColor over(const QColor &top, const QColor &bottom)
{
    const double at = top.alphaF(), ab = bottom.alphaF() * (1 - at), a = at + ab;
    auto mix = [&](double t, double b) { return (t * at + b * ab) / a; };
    return QColor::fromRgbF(float(mix(top.redF(), bottom.redF())), float(mix(top.greenF(), bottom.greenF())),
                            float(mix(top.blueF(), bottom.blueF())), float(a));
}

class SurfaceTest : public testing::UiTest {};

TEST_F(SurfaceTest, GlassFillsSheenAndBorderByNightAndAppearance)
{
    struct Case {
        const char *name;
        bool night;
        bool darkAppearance;
        QColor fill;
        double sheen;  // the sheen's opacity at the top edge
        double border; // the border's opacity
    };
    const Case cases[] = {
        {"night in the light appearance", true, false, rgb(0x0E0E11, 0.9), 0.06, 0.08},
        {"night in the dark appearance", true, true, rgb(0x0E0E11, 0.9), 0.06, 0.08},
        {"dark appearance", false, true, rgb(0x18181B, 0.94), 0.06, 0.08},
        {"light appearance", false, false, rgb(0xFFFFFF, 0.86), 0.55, 0.7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThemeMode::setSystemDark(c.darkAppearance);
        Pane pane(c.night);
        const QImage image = render(pane);
        EXPECT_TRUE(testing::near(image.pixelColor(50, 30), c.fill)); // below the centre: no sheen
        // Row 5 (centre 5.5) is 5.5 / 20 of the way from the top edge to the centre.
        const QColor sheen = over(rgb(0xFFFFFF, c.sheen * (1 - 5.5 / 20)), c.fill);
        EXPECT_TRUE(testing::near(image.pixelColor(50, 5), sheen, 3));
        // Row 0 is half covered by the 0.5-point border, over the sheen at its strongest.
        const QColor edge = over(rgb(0xFFFFFF, c.border * 0.5), over(rgb(0xFFFFFF, c.sheen * (1 - 0.5 / 20)), c.fill));
        EXPECT_TRUE(testing::near(image.pixelColor(50, 0), edge, 4))
            << image.pixelColor(50, 0).name(QColor::HexArgb).toStdString() << " for "
            << edge.name(QColor::HexArgb).toStdString();
    }
    ThemeMode::setSystemDark(false);
    Pane lightNight(true);
    const QImage inLight = render(lightNight);
    ThemeMode::setSystemDark(true);
    Pane darkNight(true);
    EXPECT_EQ(inLight, render(darkNight)); // a night surface ignores the appearance
}

TEST_F(SurfaceTest, OutsideShadowLeavesTheInsideOfItsShapeFullyTransparent)
{
    OutsideShadow shadow;
    shadow.resize(140, 140);
    const QPainterPath shape = roundedRect(QRectF(30, 30, 80, 50), 12);
    shadow.setShape(shape);
    shadow.setColor(QColor(0, 0, 0, 140));
    shadow.setRadius(16);
    shadow.setY(8);
    const QImage image = render(shadow);
    const QPainterPath inside = roundedRect(QRectF(31, 31, 78, 48), 11);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (inside.contains(QPointF(x + 0.5, y + 0.5))) {
                ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << "at " << x << ", " << y;
            }
        }
    }
    EXPECT_GT(qAlpha(image.pixel(70, 84)), 30); // below the shape, where it falls
    EXPECT_GT(qAlpha(image.pixel(26, 60)), 5);  // and around it
}

TEST_F(SurfaceTest, SoftGlowIsTheShapeBlurredIntoItsSurroundings)
{
    SoftGlow glow;
    glow.resize(140, 100);
    glow.setShape(capsule(QRectF(30, 30, 80, 40)));
    glow.setColor(rgb(0xF0457A, 0.5));
    glow.setRadius(12);
    const QImage image = render(glow);
    EXPECT_TRUE(testing::near(image.pixelColor(70, 50), rgb(0xF0457A, 0.5), 6)); // the middle keeps the colour
    EXPECT_GT(qAlpha(image.pixel(70, 74)), 4);                                   // spreads past the edge
    EXPECT_LT(qAlpha(image.pixel(70, 30)), 100);                                 // the edge is soft
    EXPECT_EQ(qAlpha(image.pixel(70, 2)), 0);                                    // and fades out (reach 18)
}

TEST_F(SurfaceTest, GlowsAndShadowsLetClicksThroughAndAreHiddenFromScreenReaders)
{
    QWidget host;
    host.setAttribute(Qt::WA_DontShowOnScreen); // on screen without a window of its own
    host.resize(100, 100);
    auto *glow = new SoftGlow(&host);
    auto *shadow = new OutsideShadow(&host);
    auto *plain = new QWidget(&host);
    host.show();
    for (QWidget *decoration : {static_cast<QWidget *>(glow), static_cast<QWidget *>(shadow)}) {
        SCOPED_TRACE(decoration->metaObject()->className());
        ASSERT_TRUE(decoration->isVisible());
        EXPECT_TRUE(decoration->testAttribute(Qt::WA_TransparentForMouseEvents));
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(decoration);
        ASSERT_NE(accessible, nullptr);
        EXPECT_TRUE(accessible->state().invisible);
        EXPECT_EQ(accessible->role(), QAccessible::NoRole);
    }
    // Other widgets keep their usual description.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(plain);
    EXPECT_FALSE(accessible->state().invisible);
    EXPECT_NE(accessible->role(), QAccessible::NoRole);
}

} // namespace
} // namespace ravlo::ui
