#include <ui/testing/UiTest.h>
#include <ui/widgets/surfaces/BlurFadeEffect.h>
#include <ui/widgets/surfaces/PageInEffect.h>

#include <QPainter>

#include <memory>

namespace ravlo::ui {
namespace {

// A 40 × 20 block with detail (two colours, an antialiased disc) at (30, 30) in a clear 100 × 100
// stage, so that a move, a fade or a blur shows in its pixels.
class Block : public QWidget {
public:
    explicit Block(QWidget *parent) : QWidget(parent) { setGeometry(30, 30, 40, 20); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(220, 40, 40));
        p.fillRect(QRect(20, 0, 20, 20), QColor(40, 40, 220));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::white);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(14, 4, 12, 12));
    }
};

class BlurFadeTest : public testing::UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        stage = std::make_unique<QWidget>();
        stage->resize(100, 100);
        block = new Block(stage.get());
    }

    QImage drawn() { return render(*stage); }

    std::unique_ptr<QWidget> stage;
    Block *block = nullptr;
};

TEST_F(BlurFadeTest, ProgressOneLeavesTheContentExactlyAsItIs)
{
    const QImage plain = drawn();
    for (const auto &[distance, blur] : {std::pair{0.0, 0.0}, {6.0, 0.0}, {12.0, 20.0}, {-6.0, 8.0}}) {
        auto *effect = new BlurFadeEffect(1.0, distance, blur);
        block->setGraphicsEffect(effect);
        EXPECT_EQ(effect->blurRadius(), 0.0);
        EXPECT_EQ(effect->offset(), 0.0);
        EXPECT_EQ(drawn(), plain) << "distance " << distance << ", blur " << blur;
    }
}

TEST_F(BlurFadeTest, WithoutBlurTheEdgesStaySharpAtEveryProgress)
{
    auto *effect = new BlurFadeEffect(0.0, 10.0, 0.0);
    block->setGraphicsEffect(effect);
    for (double p : {0.25, 0.5, 0.75}) {
        effect->setProgress(p);
        EXPECT_EQ(effect->blurRadius(), 0.0);
        const int top = 30 + int(std::lround((1 - p) * 10));
        const QImage image = drawn();
        SCOPED_TRACE(p);
        EXPECT_EQ(qAlpha(image.pixel(29, top + 10)), 0); // beside the block: nothing bleeds out
        EXPECT_EQ(qAlpha(image.pixel(70, top + 10)), 0);
        EXPECT_EQ(qAlpha(image.pixel(35, top - 1)), 0);
        EXPECT_NEAR(qAlpha(image.pixel(30, top + 10)), p * 255, 2); // the edge pixel itself, faded
        EXPECT_NEAR(qAlpha(image.pixel(35, top)), p * 255, 2);
        EXPECT_NEAR(qAlpha(image.pixel(35, top + 19)), p * 255, 2);
        EXPECT_EQ(qAlpha(image.pixel(35, top + 20)), 0);
    }
}

TEST_F(BlurFadeTest, HalfwayTheContentIsHalfFadedHalfMovedAndHalfBlurred)
{
    block->setGraphicsEffect(new BlurFadeEffect(0.5, 10.0, 8.0));
    const auto *effect = static_cast<BlurFadeEffect *>(block->graphicsEffect());
    EXPECT_DOUBLE_EQ(effect->blurRadius(), 4.0);
    EXPECT_DOUBLE_EQ(effect->offset(), 5.0);
    const QImage image = drawn();
    // Moved 5 down: its middle row is now at 45; a radius of 4 (sigma 2) leaves the middle of the
    // red half at the faded colour and spreads the edges out.
    EXPECT_TRUE(testing::near(image.pixelColor(33, 45), QColor(220, 40, 40, 128), 4))
        << image.pixelColor(33, 45).name(QColor::HexArgb).toStdString();
    EXPECT_GT(qAlpha(image.pixel(28, 45)), 8);   // spread beyond the left edge
    EXPECT_GT(qAlpha(image.pixel(50, 56)), 8);   // and beyond the moved bottom edge
    EXPECT_LT(qAlpha(image.pixel(30, 45)), 100); // the edge itself softened
    EXPECT_LT(qAlpha(image.pixel(50, 31)), 8);   // the old top edge is left behind
}

TEST_F(BlurFadeTest, PageInComesFromSixPointsBelowOrAboveAndNeverSideways)
{
    struct Case {
        bool forward;
        double progress;
        int top; // the block's first row
    };
    for (const Case c : {Case{true, 0.5, 33}, Case{false, 0.5, 27}, Case{false, 1.0 / 6.0, 25}}) {
        block->setGraphicsEffect(new PageInEffect(c.progress, c.forward));
        const QImage image = drawn();
        SCOPED_TRACE(::testing::Message() << "forward " << c.forward << " at " << c.progress);
        EXPECT_EQ(qAlpha(image.pixel(35, c.top - 1)), 0);
        EXPECT_NEAR(qAlpha(image.pixel(35, c.top)), c.progress * 255, 2);
        EXPECT_EQ(qAlpha(image.pixel(29, c.top + 5)), 0);
        EXPECT_NEAR(qAlpha(image.pixel(30, c.top + 5)), c.progress * 255, 2);
    }
    // At the start of a backward page: 6 points higher and invisible.
    auto *start = new PageInEffect(0.0, false);
    block->setGraphicsEffect(start);
    EXPECT_FALSE(start->forward());
    EXPECT_DOUBLE_EQ(start->offset(), -6.0);
    EXPECT_EQ(start->blurRadius(), 0.0);
    const QImage image = drawn();
    QImage clear(image.size(), image.format());
    clear.fill(Qt::transparent);
    EXPECT_EQ(image, clear);
}

} // namespace
} // namespace ravlo::ui
