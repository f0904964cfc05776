#include <ui/testing/UiTest.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/aura/AuraOrbCanvas.h>
#include <ui/widgets/aura/Orb.h>

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <memory>

namespace ravlo::ui {
namespace {

using testing::near;
using testing::UiTest;

class AuraOrbTest : public UiTest {};

TEST(AuraOrbBreath, RisesOverFourSecondsAndFallsOverSix)
{
    const std::pair<double, double> rows[] = {{0, 0},  {2, 0.5},  {4, 1},  {7, 0.5},
                                              {10, 0}, {12, 0.5}, {14, 1}, {1e6 + 4, 1}};
    for (const auto &[t, b] : rows)
        EXPECT_NEAR(AuraOrb::breath(t), b, 1e-9) << "t = " << t;
    EXPECT_DOUBLE_EQ(AuraOrb::haloScale(0, 0), 1.0);
    EXPECT_DOUBLE_EQ(AuraOrb::haloScale(1, 0), 1.05) << "at level 0 the halo breathes between 1 and 1.05";
    EXPECT_DOUBLE_EQ(AuraOrb::haloScale(1, 1), 1.37);
}

// An orb in a parent with room for its halo, frozen unless told otherwise.
struct OrbOnStage {
    explicit OrbOnStage(double size, double level, std::optional<double> frozenAt = 3.0)
    {
        stage.resize(int(size * 4), int(size * 4));
        orb = new AuraOrb(&stage);
        orb->setOrbSize(size);
        orb->setLevel(level);
        orb->setFrozenAt(frozenAt);
        orb->resize(orb->sizeHint());
        orb->move((stage.width() - orb->width()) / 2, (stage.height() - orb->height()) / 2);
    }
    QPointF center() const { return QRectF(orb->geometry()).center(); }

    QWidget stage;
    AuraOrb *orb;
};

double alphaAtDistance(const QImage &image, QPointF center, double distance)
{
    return image.pixelColor((center + QPointF(distance, 0)).toPoint()).alphaF();
}

TEST_F(AuraOrbTest, TheOrbIsItsSizeAndItsHaloReachesBeyond)
{
    OrbOnStage quiet(40, 0.0);
    EXPECT_EQ(quiet.orb->sizeHint(), QSize(40, 40));
    auto *canvas = quiet.stage.findChild<AuraOrbCanvas *>();
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->testAttribute(Qt::WA_TransparentForMouseEvents));

    const QImage image = render(quiet.stage);
    // Placed as the orb's geometry arrives (for a widget not shown yet, when it is drawn).
    EXPECT_GT(canvas->width(), 2.3 * 40 * 1.37);
    EXPECT_EQ(QRectF(canvas->geometry()).center().toPoint(), quiet.center().toPoint());
    const QColor tint = auraTint(AuraMood::Calm);
    // Past the body (radius 20) the tint glows, fading outwards, and is gone past the inscribed
    // ellipse of the 2.3 × 40 frame (radius 46 at breath b(3) = 0.85: scale 1.04).
    QColor glow = image.pixelColor((quiet.center() + QPointF(24, 0)).toPoint());
    EXPECT_GT(glow.alphaF(), 0.1);
    EXPECT_LT(glow.alphaF(), 0.4);
    glow.setAlpha(255);
    EXPECT_TRUE(near(glow, tint, 6)) << glow.name().toStdString();
    EXPECT_GT(alphaAtDistance(image, quiet.center(), 30), alphaAtDistance(image, quiet.center(), 40));
    EXPECT_EQ(alphaAtDistance(image, quiet.center(), 50), 0.0);

    // A loud voice swells the halo: at level 1 it glows where the quiet one had nothing.
    OrbOnStage loud(40, 1.0);
    EXPECT_GT(alphaAtDistance(render(loud.stage), loud.center(), 50), 0.02);
}

TEST_F(AuraOrbTest, TheBodyIsTheFieldCutToACircleUnderTheHighlight)
{
    OrbOnStage orb(120, 0.0);
    const QImage image = render(orb.stage);
    const QPointF c = orb.center();
    // Inside the body every pixel is opaque; the highlight brightens the upper left.
    EXPECT_EQ(image.pixelColor((c + QPointF(10, 30)).toPoint()).alpha(), 255);
    EXPECT_EQ(image.pixelColor((c + QPointF(-45, 20)).toPoint()).alpha(), 255);
    const QColor spot = image.pixelColor((c + QPointF(-0.14 * 120, -0.22 * 120)).toPoint());
    // White at 0.55 over any colour lifts every channel to at least 0.55 × 255.
    EXPECT_GE(std::min({spot.red(), spot.green(), spot.blue()}), 135) << "white 0.55 at 36 % / 28 %";
    // Just outside the circle only the halo shows (translucent).
    EXPECT_LT(image.pixelColor((c + QPointF(63, 0)).toPoint()).alpha(), 160);

    // A level of 1 scales the body by 1.08: at radius 63 it is then body, opaque.
    OrbOnStage swollen(120, 1.0);
    EXPECT_EQ(render(swollen.stage).pixelColor((swollen.center() + QPointF(63, 0)).toPoint()).alpha(), 255);
}

TEST_F(AuraOrbTest, TheWholeOrbIsDrawnAtItsOpacity)
{
    OrbOnStage orb(120, 0.0);
    EXPECT_EQ(orb.orb->opacity(), 1.0);
    const QImage opaque = render(orb.stage);
    orb.orb->setOpacity(0.6);
    const QImage faded = render(orb.stage);
    // The body, opaque at full opacity, and the halo beyond it both take the orb's opacity.
    for (const double distance : {10.0, 70.0}) {
        const QPointF at = orb.center() + QPointF(distance, 0);
        EXPECT_NEAR(faded.pixelColor(at.toPoint()).alphaF(), 0.6 * opaque.pixelColor(at.toPoint()).alphaF(), 0.02)
            << "at " << distance;
    }
    orb.orb->setOpacity(-1);
    EXPECT_EQ(orb.orb->opacity(), 0.0) << "clamped";
}

TEST_F(AuraOrbTest, AFrozenOrbStartsNoTimerAndARunningOneDrawsThirtyFramesASecond)
{
    OrbOnStage frozen(38, 0.5);
    frozen.stage.show();
    advance(1.0);
    EXPECT_FALSE(frozen.orb->isAnimating());
    EXPECT_EQ(clock.activeTimerCount(), 0);
    const QImage first = render(frozen.stage);
    advance(1.0);
    EXPECT_EQ(render(frozen.stage), first);

    frozen.orb->setFrozenAt(std::nullopt);
    advance(1.0);
    EXPECT_EQ(frozen.orb->frameCount(), 30);
    EXPECT_NE(render(frozen.stage), first);
}

TEST_F(AuraOrbTest, ReduceMotionStopsTheOrb)
{
    OrbOnStage running(38, 0.2, std::nullopt);
    running.stage.show();
    advance(0.5);
    EXPECT_EQ(running.orb->frameCount(), 15);
    ThemeMode::setReduceMotion(true);
    advance(1.0);
    EXPECT_EQ(running.orb->frameCount(), 15);
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

TEST_F(AuraOrbTest, TheOrbsCanvasFollowsIt)
{
    OrbOnStage orb(30, 0.0);
    orb.stage.show();
    auto *canvas = orb.stage.findChild<AuraOrbCanvas *>();
    ASSERT_TRUE(canvas);
    EXPECT_TRUE(canvas->isVisible());

    orb.orb->move(10, 12);
    EXPECT_EQ(QRectF(canvas->geometry()).center().toPoint(), orb.center().toPoint());
    orb.orb->hide();
    EXPECT_FALSE(canvas->isVisible());
    orb.orb->show();
    EXPECT_TRUE(canvas->isVisible());

    QWidget other;
    orb.orb->setParent(&other);
    EXPECT_EQ(canvas->parentWidget(), &other) << "the canvas moves with the orb";
    delete orb.orb;
    EXPECT_FALSE(other.findChild<AuraOrbCanvas *>()) << "and goes with it";
}

TEST_F(AuraOrbTest, OrbIsAFramedCalmOrListeningOrb)
{
    Orb orb(38);
    EXPECT_EQ(orb.size(), QSize(38, 38));
    EXPECT_EQ(orb.mood(), AuraMood::Calm);
    EXPECT_FALSE(orb.frozenAt());
    orb.setListening(true);
    EXPECT_EQ(orb.mood(), AuraMood::Listening);
    orb.setListening(false);
    EXPECT_EQ(orb.mood(), AuraMood::Calm);

    // Breathing and halo are taken and change nothing that is drawn.
    clock.setWallNow(Clock::WallTime(std::chrono::seconds(978307200 + 100)));
    Orb plain(38), flags(38);
    flags.setBreathing(false);
    flags.setHalo(false);
    EXPECT_EQ(render(plain), render(flags));
}

} // namespace
} // namespace ravlo::ui
