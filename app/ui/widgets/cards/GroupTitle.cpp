/*
 * Measures and paints a one-line heading made of a text and an optional detail. Both setters go
 * through changed(), which drops the cached size, renames the widget for accessibility and asks
 * for a new layout and paint. sizeHint() fills the cache again on the next request, while painting
 * measures afresh and shortens each part to the real width.
 */
#include "GroupTitle.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

constexpr double kSpacing = 8;

QFont textFont()
{
    return Typo::calloutStrong.font();
}

QFont detailFont()
{
    return Typo::caption.font();
}

} // namespace

GroupTitle::GroupTitle(const QString &text, const std::optional<QString> &detail, QWidget *parent)
    : QWidget(parent), text_(text), detail_(detail)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    changed();
}

void GroupTitle::setText(const QString &text)
{
    if (text == text_)
        return;
    text_ = text;
    changed();
}

void GroupTitle::setDetail(const std::optional<QString> &detail)
{
    if (detail == detail_)
        return;
    detail_ = detail;
    changed();
}

void GroupTitle::changed()
{
    // The cache is checked against the fonts only, so a change of text has to empty it here;
    // otherwise sizeHint() would return the old width.
    measured_.reset();
    setAccessibleName(hasDetail() ? text_ + QStringLiteral(", ") + *detail_ : text_);
    updateGeometry();
    update();
}

double GroupTitle::baseline() const
{
    const QFontMetricsF text(textFont());
    return hasDetail() ? std::max(text.ascent(), QFontMetricsF(detailFont()).ascent()) : text.ascent();
}

double GroupTitle::detailX() const
{
    const double natural = QFontMetricsF(textFont()).horizontalAdvance(text_);
    // With 100 of width, a text of 80 puts the detail at 88 and leaves it 12. A text of 95 gives
    // 103, past the edge, and paintEvent() then leaves the detail out.
    return std::min(natural, double(width())) + kSpacing;
}

QSize GroupTitle::sizeHint() const
{
    const QFont textFace = textFont();
    const QFont detailFace = detailFont();
    if (measured_ && measured_->text == textFace && measured_->detail == detailFace)
        return measured_->size;
    const QFontMetricsF text(textFace);
    double w = text.horizontalAdvance(text_);
    double descent = text.descent();
    if (hasDetail()) {
        const QFontMetricsF detail(detailFace);
        w += kSpacing + detail.horizontalAdvance(*detail_);
        descent = std::max(descent, detail.descent());
    }
    // Rounded up, so that a natural width of 98.3 asks for 99 and the last letters keep their
    // room.
    const QSize size(int(std::ceil(w)), int(std::ceil(baseline() + descent)));
    measured_ = Measured{textFace, detailFace, size};
    return size;
}

QSize GroupTitle::minimumSizeHint() const
{
    // No width is required, since both texts can be shortened; the height is.
    return QSize(0, sizeHint().height());
}

void GroupTitle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double y = baseline();
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(Palette::ink.on(this));
    painter.drawText(QPointF(0, y), metrics.elidedText(text_, Qt::ElideRight, width()));
    if (!hasDetail())
        return;
    const double x = detailX();
    if (x >= width())
        return;
    const QFont small = detailFont();
    painter.setFont(small);
    painter.setPen(Palette::ink3.on(this));
    painter.drawText(QPointF(x, y), QFontMetricsF(small).elidedText(*detail_, Qt::ElideRight, width() - x));
}

} // namespace ravlo::ui
