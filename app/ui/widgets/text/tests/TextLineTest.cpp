#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextLine.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

class TextLineTest : public testing::UiTest {};

// The text as the line draws it: on the baseline at the leading edge, in the line's font.
QImage drawn(const QString &text, const QFont &font, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(Palette::ink.resolve(false));
    painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), text);
    return image;
}

// Breaks read as spaces; the line is as high as the font's line, and as wide as its text.
TEST_F(TextLineTest, OneLineOfTheTextItsBreaksReadAsSpaces)
{
    const QFont font = uiFont(30, QFont::DemiBold, false, -0.6);
    TextLine line(QStringLiteral("Say it.\nIt's\twritten."), font, Palette::ink);
    EXPECT_EQ(line.text(), QStringLiteral("Say it. It's written."));
    EXPECT_EQ(line.accessibleName(), line.text());
    const QFontMetricsF metrics(font);
    EXPECT_EQ(line.sizeHint().height(), int(std::ceil(metrics.height())));
    EXPECT_GE(line.sizeHint().width(), int(std::ceil(metrics.horizontalAdvance(line.text()))));
    EXPECT_EQ(line.minimumSizeHint(), QSize(0, line.sizeHint().height()));
    line.setText(QStringLiteral("words,\nat 123 a minute."));
    EXPECT_EQ(line.text(), QStringLiteral("words, at 123 a minute."));
    EXPECT_EQ(line.accessibleName(), line.text());
}

// Narrower than its text, it ends in an ellipsis where the room ends.
TEST_F(TextLineTest, ANarrowLineEndsInAnEllipsis)
{
    const QFont font = uiFont(13, QFont::Medium);
    const QString text = QStringLiteral("Hold right Ctrl to talk in any app");
    TextLine line(text, font, Palette::ink);
    line.resize(line.sizeHint());
    EXPECT_EQ(render(line), drawn(text, font, line.size()));
    line.resize(80, line.height());
    const QString shortened = QFontMetricsF(font).elidedText(text, Qt::ElideRight, 80);
    ASSERT_TRUE(shortened.endsWith(QStringLiteral("…")));
    EXPECT_EQ(render(line), drawn(shortened, font, line.size()));
}

} // namespace
} // namespace ravlo::ui
