/*
 * Draws a coloured dot beside a text label: the label is a child widget in a layout, the dot is
 * painted by hand into the margin left free for it.
 */
#include "Legend.h"

#include <ui/tokens/Palette.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>

namespace ravlo::settings {

Legend::Legend(ui::ColorPair colour, const QString &label, QWidget *parent)
    : QWidget(parent), colour_(colour),
      label_(new ui::TextBlock(label, ui::Theme::Typography::caption, ui::Palette::ink2, 1, this))
{
    auto *row = new QHBoxLayout(this);
    // Keeps 8 + 7 = 15 free on the left, where paintEvent() draws the dot.
    row->setContentsMargins(kDot + kSpacing, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(label_, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString Legend::label() const
{
    return label_->text();
}

void Legend::setLabel(const QString &label)
{
    label_->setText(label);
    // The size is fixed to the size hint, so a new text has to make the parent's layout ask for it
    // again.
    updateGeometry();
}

void Legend::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour_.on(this));
    // Centres the dot vertically: in a height of 16 it starts at 4.
    painter.drawEllipse(QRectF(0, (height() - kDot) / 2.0, kDot, kDot));
}

} // namespace ravlo::settings
