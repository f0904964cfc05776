/*
 * Lays out a line of text beside a badge that is painted, not a widget. The layout holds the text
 * alone, and its left margin of 22 + 10 keeps the text clear of the badge.
 */
#include "Promise.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>

#include <algorithm>

namespace ravlo::account {

Promise::Promise(const QString &symbol, const QString &text, QWidget *parent)
    : QWidget(parent), symbol_(symbol), text_(new ui::TextBlock(text, ui::Theme::Typography::body, ui::Palette::ink2))
{
    // The badge is painted in the room the left margin leaves for it.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kBadgeSize + kSpacing, 0, 0, 0);
    row->addWidget(text_, 1, Qt::AlignVCenter);
    // Text lower than the badge must not shrink the row and cut the circle.
    setMinimumHeight(kBadgeSize);
    setAccessibleName(text);
}

QString Promise::text() const
{
    return text_->text();
}

QRectF Promise::badge() const
{
    // Centred on the present height: a row 40 high puts the top at 9.
    return {0, (height() - kBadgeSize) / 2.0, double(kBadgeSize), double(kBadgeSize)};
}

int Promise::heightForWidth(int width) const
{
    // The layout takes its margins off first, so a width of 232 wraps the text at 200.
    return std::max(kBadgeSize, layout()->heightForWidth(width));
}

void Promise::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = badge();
    painter.fillPath(ui::circle(circle), ui::Palette::well.on(this));
    ui::drawSymbol(painter, circle, symbol_, kSymbolSize, ui::Palette::ink2.on(this), QFont::DemiBold);
}

} // namespace ravlo::account
