#include <ui/testing/Pointer.h>
#include <ui/testing/Probes.h>

#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>

#include <QPainter>

namespace ravlo::ui {
namespace {

class CardTest : public testing::UiTest {
protected:
    // The card drawn on the canvas colour of its look, at `scale` device pixels per point.
    static QImage onCanvas(Card &card, bool dark, int scale = 1)
    {
        ThemeMode::setSystemDark(dark);
        QImage image(card.size() * scale, QImage::Format_ARGB32_Premultiplied);
        image.fill(Palette::canvas.resolve(dark));
        QPainter painter(&image);
        painter.scale(scale, scale);
        card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST_F(CardTest, CastsItsShadowsOnlyByDay)
{
    Card card(16);
    card.resize(Card::sizeForCard(QSize(200, 100)));
    const QRectF box = card.cardRect();
    ASSERT_EQ(box.size(), QSizeF(200, 100));
    const int x = int(box.center().x());
    const int below = int(box.bottom()) + 6;

    const QImage day = onCanvas(card, false);
    const QColor canvasDay = Palette::canvas.resolve(false);
    EXPECT_LT(day.pixelColor(x, below).lightness(), canvasDay.lightness() - 2);
    EXPECT_TRUE(testing::looksLike(day.pixelColor(x, int(box.center().y())), Palette::surface.resolve(false), 0));
    // The margins hold the whole shadow: nothing reaches the widget's own edge.
    for (int px = 0; px < card.width(); ++px)
        EXPECT_TRUE(testing::looksLike(day.pixelColor(px, card.height() - 1), canvasDay, 1)) << px;

    const QImage night = onCanvas(card, true);
    EXPECT_EQ(night.pixelColor(x, below), Palette::canvas.resolve(true));
    EXPECT_EQ(night.pixelColor(int(box.left()) - 2, int(box.center().y())), Palette::canvas.resolve(true));
    EXPECT_TRUE(testing::looksLike(night.pixelColor(x, int(box.center().y())), Palette::surface.resolve(true), 0));
}

TEST_F(CardTest, DrawsItsEdgeOverTheContent)
{
    Card card(16);
    card.resize(Card::sizeForCard(QSize(120, 80)));
    // Content that fills the whole card, as a cover image would.
    auto *content = new QWidget(&card);
    content->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, QColor(255, 0, 0));
    content->setPalette(red);
    content->setGeometry(card.cardRect().toRect());

    // At 4 pixels a point, the half-point edge covers the card's two outermost pixels.
    const int scale = 4;
    const QPoint edge(int(card.cardRect().left()) * scale, int(card.cardRect().center().y()) * scale);
    const QPoint inside = edge + QPoint(4, 0);

    const QImage night = onCanvas(card, true, scale);
    EXPECT_TRUE(testing::looksLike(night.pixelColor(edge), Palette::hairline.resolve(true), 1));
    EXPECT_TRUE(testing::looksLike(night.pixelColor(edge + QPoint(1, 0)), Palette::hairline.resolve(true), 1));
    EXPECT_EQ(night.pixelColor(inside), QColor(255, 0, 0));

    // By day: black at 4 %, barely darker than the content.
    const QImage day = onCanvas(card, false, scale);
    EXPECT_TRUE(testing::looksLike(day.pixelColor(edge), QColor(245, 0, 0), 1));
    EXPECT_EQ(day.pixelColor(inside), QColor(255, 0, 0));
}

} // namespace
} // namespace ravlo::ui
