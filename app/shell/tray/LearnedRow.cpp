/*
 * The row paints its own background, texts and chevron, while the orb is a child widget that is
 * only positioned here. setTexts() stores the two texts and asks for a new layout and a repaint.
 * sizeHint() and paintContent() add up the same paddings and gaps, one to find the width and the
 * other to divide it, so a change to one has to be made in both.
 */
#include "LearnedRow.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/AuraMood.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {

LearnedRow::LearnedRow(QWidget *parent) : ui::StyledButton(parent), orb_(new ui::AuraOrb(this))
{
    setPressLook(ui::kPressScale);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    orb_->setMood(ui::AuraMood::Learned);
    orb_->setLevel(0);
    orb_->setOrbSize(kOrbSize);
    orb_->setFixedSize(kOrbFrame, kOrbFrame);
    // Presses on the orb go through to the button beneath it.
    orb_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearnedRow::setTexts(const QString &count, const std::optional<QString> &terms)
{
    if (count == count_ && terms == terms_)
        return;
    count_ = count;
    terms_ = terms;
    setAccessibleName(terms_ ? count_ + QStringLiteral(": ") + *terms_ : count_);
    // The hint depends on both texts: the width on the longer, the height on whether there are
    // terms.
    updateGeometry();
    update();
}

// Used for the hint and for centring the column, so that the two agree.
double LearnedRow::columnHeight() const
{
    double height = QFontMetricsF(ui::Typo::calloutStrong.font()).height();
    if (terms_)
        height += kColumnSpacing + QFontMetricsF(ui::Typo::caption.font()).height();
    return height;
}

QSize LearnedRow::sizeHint() const
{
    const double count = QFontMetricsF(ui::Typo::calloutStrong.font()).horizontalAdvance(count_);
    const double terms = terms_ ? QFontMetricsF(ui::Typo::caption.font()).horizontalAdvance(*terms_) : 0.0;
    // The fixed parts come to 105, so a widest text of 100 asks for 205.
    const double width = 2 * kPaddingX + kOrbFrame + kSpacing + std::max(count, terms) + kSpacing + kMinimumGap +
                         kSpacing + kChevronSize;
    // At least 46: the orb's 30 plus 8 above and below; a taller column raises it.
    const double height = 2 * kPaddingY + std::max(double(kOrbFrame), columnHeight());
    return {int(std::ceil(width)), int(std::ceil(height))};
}

QSize LearnedRow::minimumSizeHint() const
{
    // The same 105 with no room for text; the texts are elided before the row gets narrower.
    return {2 * kPaddingX + kOrbFrame + 3 * kSpacing + kMinimumGap + kChevronSize, sizeHint().height()};
}

void LearnedRow::resizeEvent(QResizeEvent *)
{
    orb_->move(kPaddingX, (height() - kOrbFrame) / 2);
}

void LearnedRow::paintContent(QPainter &painter)
{
    const QRectF box(rect());
    painter.fillPath(ui::roundedRect(box, kCornerRadius), ui::Palette::raised.on(this));

    const QRectF chevron(box.right() - kPaddingX - kChevronSize, box.center().y() - kChevronSize / 2.0, kChevronSize,
                         kChevronSize);
    ui::drawSymbol(painter, chevron, u"chevron.right", kChevronSize, ui::Palette::ink3.on(this), QFont::Bold);

    const double left = kPaddingX + kOrbFrame + kSpacing;
    // In a row 205 wide the chevron starts at 184 and the text at 52, which leaves 184 - 32 - 52 =
    // 100. At the minimum width this is 0, hence the floor of 1.
    const double width = std::max(1.0, chevron.left() - kSpacing - kMinimumGap - kSpacing - left);
    const QFont countFont = ui::Typo::calloutStrong.font();
    const QFontMetricsF countMetrics(countFont);
    // Without terms the count line alone is centred.
    double top = box.center().y() - columnHeight() / 2;
    painter.setFont(countFont);
    painter.setPen(ui::Palette::ink.on(this));
    painter.drawText(QPointF(left, top + countMetrics.ascent()),
                     countMetrics.elidedText(count_, Qt::ElideRight, width));
    if (!terms_)
        return;
    top += countMetrics.height() + kColumnSpacing;
    const QFont termsFont = ui::Typo::caption.font();
    const QFontMetricsF termsMetrics(termsFont);
    painter.setFont(termsFont);
    painter.setPen(ui::Palette::ink3.on(this));
    painter.drawText(QPointF(left, top + termsMetrics.ascent()),
                     termsMetrics.elidedText(*terms_, Qt::ElideRight, width));
}

} // namespace ravlo::shell
