/*
 * Draws a tinted message box: a row lays out the text child, while the widget itself paints the
 * wash and the symbol. The row's margins and symbolBox() use the same constants, which keeps text
 * and symbol apart. The tone is resolved at each paint, so setTone() only has to store it and ask
 * for a repaint.
 */
#include "Notice.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QHBoxLayout>
#include <QPainter>

namespace ravlo::account {

namespace {
constexpr double kWashOpacity = 0.1;
constexpr double kSymbolDrop = 1;
} // namespace

Notice::Notice(const QString &text, ui::ColorPair tone, QWidget *parent)
    : QWidget(parent), text_(new ui::TextBlock(text, ui::Theme::Typography::caption, ui::Palette::ink2)), tone_(tone)
{
    // The symbol is painted in the room the left margin leaves for it; an empty text still
    // leaves the symbol's height.
    auto *row = new QHBoxLayout(this);
    // 11 + 14 + 9 puts the text 34 from the left edge.
    row->setContentsMargins(kInset + int(kSymbolSize) + kSpacing, kInset, kInset, kInset);
    row->addWidget(text_, 1, Qt::AlignTop);
    // 22 + int(14 + 1) gives 37, room for the symbol and its drop.
    setMinimumHeight(2 * kInset + int(kSymbolSize + kSymbolDrop));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

QString Notice::text() const
{
    return text_->text();
}

void Notice::setText(const QString &text)
{
    text_->setText(text);
    setAccessibleName(text);
}

void Notice::setTone(ui::ColorPair tone)
{
    tone_ = tone;
    update();
}

QRectF Notice::symbolBox() const
{
    return QRectF(kInset, kInset + kSymbolDrop, kSymbolSize, kSymbolSize);
}

void Notice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor wash = tone_.on(this);
    // Scales the tone's own alpha, so an opaque tone becomes a wash of 0.1.
    wash.setAlphaF(float(wash.alphaF() * kWashOpacity));
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawPath(ui::roundedRect(QRectF(rect()), kRadius));
    ui::drawSymbol(painter, symbolBox(), u"exclamationmark.circle.fill", kSymbolSize, tone_.on(this), QFont::Normal);
}

} // namespace ravlo::account
