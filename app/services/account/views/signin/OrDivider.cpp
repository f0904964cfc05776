/*
 * Works out the divider from the current size and font at each call and keeps no state of its own.
 * wordBox() places the word, and both lines are measured from that box, so a change to the word or
 * its font moves all three together.
 */
#include "OrDivider.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::account {

namespace {
QFont wordFont()
{
    return ui::Theme::Typography::help.font();
}
} // namespace

OrDivider::OrDivider(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(word());
}

QString OrDivider::word()
{
    return QStringLiteral("or");
}

QRectF OrDivider::wordBox() const
{
    const QFontMetricsF metrics(wordFont());
    const double wide = std::ceil(metrics.horizontalAdvance(word()));
    // Whole positions keep the line ends sharp. At width 200 with a word 13 wide, 93.5 rounds to
    // 94: the leading line runs 0 to 84, the trailing one 117 to 200.
    return {std::round((width() - wide) / 2), 0, wide, double(height())};
}

QRectF OrDivider::leadingLine() const
{
    const QRectF box = wordBox();
    // The floor puts the line on a whole row (height 15 gives 7); a narrow widget gets an empty
    // line, not a negative one.
    return {0, std::floor(height() / 2.0), std::max(0.0, box.left() - kSpacing), 1};
}

QRectF OrDivider::trailingLine() const
{
    const QRectF box = wordBox();
    const double left = box.right() + kSpacing;
    return {left, std::floor(height() / 2.0), std::max(0.0, width() - left), 1};
}

QSize OrDivider::sizeHint() const
{
    const QFontMetricsF metrics(wordFont());
    // The extra 40 leaves about 20 for each line; the minimum size leaves them none.
    return {int(std::ceil(metrics.horizontalAdvance(word()) + 2 * kSpacing + 40)), int(std::ceil(metrics.height()))};
}

QSize OrDivider::minimumSizeHint() const
{
    const QFontMetricsF metrics(wordFont());
    return {int(std::ceil(metrics.horizontalAdvance(word()) + 2 * kSpacing)), int(std::ceil(metrics.height()))};
}

void OrDivider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor line = ui::Palette::hairline.on(this);
    painter.fillRect(leadingLine(), line);
    painter.fillRect(trailingLine(), line);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(wordFont());
    painter.setPen(ui::Palette::ink3.on(this));
    painter.drawText(wordBox(), Qt::AlignCenter | Qt::TextSingleLine, word());
}

} // namespace ravlo::account
