/*
 * Shows a warning text beside an arrow on a coloured card. The text is a child widget placed by
 * the layout, while the card and the arrow are painted, so the margins and the painting must use
 * the same constants to stay aligned.
 */
#include "Hint.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

namespace ravlo::settings {

namespace {
constexpr int kAbove = 16;
constexpr int kHintInset = 16;
constexpr int kHintSpacing = 12;
constexpr double kArrowSize = 13;
constexpr double kHintRadius = 18;
} // namespace

Hint::Hint(const QString &text, QWidget *parent)
    : QWidget(parent), text_(new ui::TextBlock(text, ui::Theme::Typography::help, ui::Palette::warning))
{
    // The arrow is painted in the room the left margin leaves for it.
    auto *row = new QHBoxLayout(this);
    // On the left 16 + 13 + 12 = 41 points, on top 16 + 16 = 32, as the room above the card
    // belongs to the widget.
    row->setContentsMargins(kHintInset + int(kArrowSize) + kHintSpacing, kAbove + kHintInset, kHintInset, kHintInset);
    row->addWidget(text_);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString Hint::text() const
{
    return text_->text();
}

void Hint::setText(const QString &text)
{
    text_->setText(text);
    setAccessibleName(text);
}

QRectF Hint::card() const
{
    // In a widget 100 high the card starts at 16 and is 84 high.
    return QRectF(0, kAbove, width(), height() - kAbove);
}

void Hint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::goldWash.on(this));
    painter.drawPath(ui::roundedRect(card(), kHintRadius));
    // The arrow's square sits on the first line of the text, centred on it.
    const double line = QFontMetricsF(ui::Theme::Typography::help.font()).height();
    const QRectF arrow(kHintInset, kAbove + kHintInset + (line - kArrowSize) / 2, kArrowSize, kArrowSize);
    ui::drawSymbol(painter, arrow, u"arrow.turn.down.right", kArrowSize, ui::Palette::warning.on(this),
                   QFont::DemiBold);
}

} // namespace ravlo::settings
