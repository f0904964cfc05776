/*
 * Steps through the entrance that appear() gives a widget, using advance() to move time on, and
 * follows it through the BlurFadeEffect the widget carries meanwhile. The tests use a stage with
 * five blocks or a room with one, call appear() before or after showing it, and read the progress
 * between steps. A missing effect counts as an entrance that has ended, so a running one must show
 * a progress below 1.
 */
#include <ui/testing/UiTest.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/surfaces/BlurFadeEffect.h>

#include <QPainter>

#include <array>
#include <memory>

namespace ravlo::ui {
namespace {

// A flat opaque fill, so that the alpha read from a rendering is the effect's fade alone.
class Solid : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), QColor(30, 120, 200)); }
};

class AppearTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        stage = std::make_unique<QWidget>();
        stage->setAttribute(Qt::WA_DontShowOnScreen); // on screen without a window of its own
        stage->resize(200, 200);
        for (int i = 0; i < 5; ++i) {
            // The stage owns the blocks: five of 30 points with gaps of 6, from 10 to 184 within
            // its 200.
            items[i] = new Solid(stage.get());
            items[i]->setGeometry(10 + 36 * i, 30, 30, 20);
        }
    }

    // How far item i has come in: its effect's progress, 1 once the effect is gone.
    double progressOf(int i) const
    {
        const auto *effect = qobject_cast<BlurFadeEffect *>(items[i]->graphicsEffect());
        return effect ? effect->progress() : 1.0;
    }

    static constexpr double kFrame = 0.016; // the animation driver's frame
    std::unique_ptr<QWidget> stage;
    std::array<QWidget *, 5> items{};
};

TEST_F(AppearTest, AGroupEntersInOrderTwentyMillisecondsApart)
{
    for (int i = 0; i < 5; ++i)
        appear(items[i], i);
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(progressOf(i), 0.0); // hidden until shown
        EXPECT_EQ(qobject_cast<BlurFadeEffect *>(items[i]->graphicsEffect())->distance(), 6.0);
    }
    advance(1);
    EXPECT_EQ(progressOf(0), 0.0); // nothing moves before the group comes on screen

    stage->show();
    std::array<std::vector<double>, 5> seen;
    for (int frame = 0; frame < 40; ++frame) {
        advance(kFrame);
        for (int i = 0; i < 5; ++i)
            seen[i].push_back(progressOf(i));
        for (int i = 1; i < 5; ++i)
            ASSERT_LE(seen[i].back(), seen[i - 1].back()) << "item " << i << " ahead at frame " << frame;
    }
    // The last item runs the first one's course exactly 80 ms (five frames) later.
    for (std::size_t k = 0; k + 5 < seen[4].size(); ++k)
        EXPECT_NEAR(seen[4][k + 5], seen[0][k], 1e-6) << "frame " << k;
    // Index 4 is read after 5 × 16 = 80 ms: the first item is moving, while the last, delayed by 4
    // × 20 = 80 ms, is only now due.
    EXPECT_GT(seen[0][4], 0.0);
    EXPECT_EQ(seen[4][4], 0.0);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(seen[i].back(), 1.0);
        EXPECT_EQ(items[i]->graphicsEffect(), nullptr) << "the effect goes once the entrance is over";
    }
    // Carries out pending deleteLater() calls now, so that the search below does not find an
    // object merely waiting to go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(stage->findChildren<Appear *>().isEmpty()); // and so does the entrance

    // Shown again: no second entrance.
    stage->hide();
    stage->show();
    advance(kFrame);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(items[i]->graphicsEffect(), nullptr);
}

TEST_F(AppearTest, WithReduceMotionTheyFadeWithoutRising)
{
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        ThemeMode::setReduceMotion(reduce);
        QWidget room;
        room.setAttribute(Qt::WA_DontShowOnScreen);
        room.resize(100, 100);
        // Declared after the room so that it is destroyed first and leaves its parent, which would
        // otherwise delete an object on the stack.
        Solid item(&room);
        item.setGeometry(20, 30, 30, 20);
        appear(&item, 0);
        room.show();
        auto *effect = qobject_cast<BlurFadeEffect *>(item.graphicsEffect());
        ASSERT_NE(effect, nullptr);
        EXPECT_EQ(effect->distance(), reduce ? 0.0 : 6.0);
        // The limit of 20 frames makes a stalled entrance fail the check below instead of looping
        // for ever.
        for (int frame = 0; frame < 20 && effect->progress() < 0.4; ++frame)
            advance(kFrame);
        ASSERT_GE(effect->progress(), 0.4);
        ASSERT_LE(effect->progress(), 0.7); // rising, 1.8 to 3.6 points still to go

        const QImage image = render(room);
        const int faded = int(effect->progress() * 255);
        // At rest the item fills rows 30 to 49. While still 1.8 to 3.6 points low it leaves row 31
        // clear and covers row 51; with reduced motion it is the other way round. Row 40 is
        // covered in both.
        EXPECT_NEAR(qAlpha(image.pixel(30, 31)), reduce ? faded : 0, 2);
        EXPECT_NEAR(qAlpha(image.pixel(30, 51)), reduce ? 0 : faded, 2);
        EXPECT_NEAR(qAlpha(image.pixel(30, 40)), faded, 2);
        EXPECT_EQ(qAlpha(image.pixel(19, 40)), 0); // never sideways
        advance(1);
        EXPECT_EQ(item.graphicsEffect(), nullptr);
    }
}

TEST_F(AppearTest, AWidgetAlreadyOnScreenEntersAtOnce)
{
    stage->show();
    appear(items[2], 2);
    // Index 2 waits 2 × 20 = 40 ms; two more frames make 72 ms, partway through the entrance.
    advance(0.04 + 2 * kFrame);
    EXPECT_GT(progressOf(2), 0.0);
    EXPECT_LT(progressOf(2), 1.0);
    advance(1);
    EXPECT_EQ(items[2]->graphicsEffect(), nullptr);
}

} // namespace
} // namespace ravlo::ui
