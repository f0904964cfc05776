/*
 * Measures and draws one wrapped text with the same font and the same flags, so that the height a
 * layout reserves fits the lines that paintEvent() draws. Layouts learn the natural width from
 * sizeHint(), the narrowest from minimumSizeHint(), and the height for the width they settle on
 * from heightForWidth().
 */
#include "AlignedText.h"

#include <QFontMetrics>
#include <QPainter>

namespace ravlo::shell {

AlignedText::AlignedText(const QString &text, ui::FontToken font, ui::ColorPair color, Qt::Alignment alignment,
                         QWidget *parent)
    : QWidget(parent), text_(text), color_(color), alignment_(alignment)
{
    setFont(font.font());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int AlignedText::flags() const
{
    // Keeps only the horizontal part of the alignment and pins the text to the top, so spare
    // height falls below it. CreditRow relies on this to line up baselines.
    return int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextWordWrap;
}

// One line as wide as the text needs.
QSize AlignedText::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The box is wide enough that ordinary text does not wrap; the extra pixel below leaves room
    // for rounding, which could otherwise push the last word to a second line.
    const QRect natural = metrics.boundingRect(QRect(0, 0, 100000, 100000), flags(), text_);
    return {natural.width() + 1, natural.height()};
}

// As narrow as its longest word.
QSize AlignedText::minimumSizeHint() const
{
    const QFontMetrics metrics(font());
    int widest = 0;
    // Empty parts from repeated spaces are skipped. A text without words gives a width of 0 + 1 =
    // 1.
    for (const QString &word : text_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return {widest + 1, metrics.height()};
}

int AlignedText::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    // A width of 0 or less is measured as 1, so the box is never empty or inverted.
    return metrics.boundingRect(QRect(0, 0, std::max(width, 1), 100000), flags(), text_).height();
}

void AlignedText::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(color_.on(this));
    painter.drawText(rect(), flags(), text_);
}

} // namespace ravlo::shell
