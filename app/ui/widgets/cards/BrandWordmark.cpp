/*
 * Lays out and paints the product's name with an optional edition tag beside it. wordFont() and
 * tagFont() are the source of all measurements: baseline() and tagX() derive positions from them,
 * and both sizeHint() and paintEvent() use those positions, so the reported size and the drawing
 * agree. A change to a font or gap therefore belongs in these helpers, not in the paint code.
 */
#include "BrandWordmark.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace ravlo::ui {

BrandWordmark::BrandWordmark(double size, bool tinted, QWidget *parent)
    : BrandWordmark(size, tinted, Edition::current(), Edition::tag(), parent)
{}

BrandWordmark::BrandWordmark(double size, bool tinted, Edition::Kind edition, const std::optional<QString> &tag,
                             QWidget *parent)
    : QWidget(parent), size_(size), tinted_(tinted), edition_(edition), tag_(tag)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(hasTag() ? word() + QLatin1Char(' ') + *tag_ : word());
}

QString BrandWordmark::word()
{
    return tr("RAVLO");
}

QFont BrandWordmark::wordFont(double size)
{
    return uiFont(size, QFont::Bold, true, 0.12 * size);
}

QFont BrandWordmark::tagFont(double size)
{
    // At size 20 the tag is 9.2 points with 1.6 between letters. At size 10 the floor applies and
    // it is 7 points instead of 4.6, with 0.8 between letters.
    return uiFont(std::max(0.46 * size, 7.0), QFont::DemiBold, true, std::max(0.08 * size, 0.5));
}

double BrandWordmark::baseline() const
{
    const double word = QFontMetricsF(wordFont(size_)).ascent();
    // The larger ascent is used so that neither text is cut at the top: at size 5 the tag, held at
    // 7 points, is bigger than the word.
    return hasTag() ? std::max(word, QFontMetricsF(tagFont(size_)).ascent()) : word;
}

double BrandWordmark::tagX() const
{
    return QFontMetricsF(wordFont(size_)).horizontalAdvance(word()) + 0.42 * size_;
}

QSize BrandWordmark::sizeHint() const
{
    const QFontMetricsF word(wordFont(size_));
    // The class name is needed here because the local variable word hides the method.
    double w = word.horizontalAdvance(BrandWordmark::word());
    double descent = word.descent();
    if (hasTag()) {
        const QFontMetricsF tag(tagFont(size_));
        w = tagX() + tag.horizontalAdvance(*tag_);
        descent = std::max(descent, tag.descent());
    }
    return QSize(int(std::ceil(w)), int(std::ceil(baseline() + descent)));
}

void BrandWordmark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double y = baseline();
    QPainterPath letters;
    // The word is built as an outline so that its bounding box can position the gradient and a
    // brush can fill it.
    letters.addText(QPointF(0, y), wordFont(size_), word());
    if (tinted_) {
        // The gradient spans the letters themselves, corner to corner.
        const QRectF box = letters.boundingRect();
        painter.fillPath(letters, edition_ == Edition::Kind::Enterprise ? Theme::brandDeep(box) : Theme::brand(box));
    } else {
        painter.fillPath(letters, Palette::ink.on(this));
    }
    if (!hasTag())
        return;
    painter.setFont(tagFont(size_));
    painter.setPen(Palette::ink3.on(this));
    painter.drawText(QPointF(tagX(), y), *tag_);
}

} // namespace ravlo::ui
