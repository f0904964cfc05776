/*
 * Paints one phrase card by hand and animates its rise under the pointer. Enter and leave events
 * go through setHover(), which gives raise_ a new target between 0 and 1; each value it reports
 * schedules a repaint, and paintEvent() turns the current value into an offset through lift(). The
 * surface height comes from the same paddings and font metrics the painting uses, so the two must
 * change together.
 */
#include "CommandCard.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/Card.h>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

constexpr double kCardRadius = 16;
constexpr double kLineGap = 4;
constexpr double kGlyphSize = 14;

// The height of the two text lines with the gap between them, matching the steps paintEvent()
// takes down the card.
double textHeight()
{
    const QFontMetricsF say(ui::Typo::bodyStrong.font());
    const QFontMetricsF does(ui::Typo::callout.font());
    return say.height() + kLineGap + does.height();
}

} // namespace

CommandCard::CommandCard(CommandsView::Phrase phrase, QWidget *parent)
    : QWidget(parent), phrase_(std::move(phrase)), raise_(new ui::MotionValue(0, ui::Motion::snappy, this))
{
    setAttribute(Qt::WA_Hover);
    // Reads the member, because the constructor's parameter has already been moved from.
    setAccessibleName(quoted(phrase_.say) + QStringLiteral(": ") + phrase_.does);
    connect(raise_, &ui::MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

double CommandCard::lift() const
{
    // Negative because y grows downwards: at a raise of 0.5 the card sits at -1.
    return -kRaise * raise_->value();
}

QString CommandCard::glyphName(const QString &say)
{
    return say.endsWith(QStringLiteral("clear"), Qt::CaseSensitive) ? QStringLiteral("eraser")
                                                                    : QStringLiteral("arrow.uturn.backward");
}

QString CommandCard::quoted(const QString &say)
{
    return QStringLiteral("\u201C") + say + QStringLiteral("\u201D");
}

int CommandCard::surfaceHeightForWidth(int) const
{
    // The taller of glyph box and text decides: with 30 of text the box wins and the height is 2 *
    // 16 + 36 = 68, with 40.5 of text it is 72.5, rounded up to 73. The width plays no part, since
    // both texts are elided to one line.
    return int(std::ceil(2 * kPadding + std::max<double>(kGlyphBox, textHeight())));
}

void CommandCard::enterEvent(QEnterEvent *)
{
    setHover(true);
}

void CommandCard::leaveEvent(QEvent *)
{
    setHover(false);
}

void CommandCard::setHover(bool hover)
{
    if (hover == hover_)
        return;
    hover_ = hover;
    raise_->animateTo(hover ? 1 : 0);
}

void CommandCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool dark = ui::ThemeMode::isDark(this);
    // Everything below is placed from this rectangle, so glyph and texts rise with the card.
    const QRectF surface = QRectF(rect().marginsRemoved(ui::Card::shadowMargins())).translated(0, lift());
    ui::Card::paintSurface(painter, surface, kCardRadius, dark);

    const QRectF glyph(surface.left() + kPadding, surface.top() + kPadding, kGlyphBox, kGlyphBox);
    QPainterPath well;
    well.addRoundedRect(glyph, kGlyphRadius, kGlyphRadius);
    painter.fillPath(well, ui::Palette::well.resolve(dark));
    ui::drawSymbol(painter, glyph, glyphName(phrase_.say), kGlyphSize, ui::Palette::ink.resolve(dark), QFont::DemiBold);

    const double textLeft = glyph.right() + kSpacing;
    // A very narrow card would give a negative width here, so it stops at 0.
    const double textWidth = std::max(0.0, surface.right() - kPadding - textLeft);
    const QFont sayFont = ui::Typo::bodyStrong.font();
    const QFont doesFont = ui::Typo::callout.font();
    const QFontMetricsF say(sayFont);
    const QFontMetricsF does(doesFont);
    double y = surface.top() + kPadding;
    painter.setFont(sayFont);
    painter.setPen(ui::Palette::ink.resolve(dark));
    // drawText() takes the baseline, hence the ascent added to the top of the line.
    painter.drawText(QPointF(textLeft, y + say.ascent()),
                     say.elidedText(quoted(phrase_.say), Qt::ElideRight, textWidth));
    y += say.height() + kLineGap;
    painter.setFont(doesFont);
    painter.setPen(ui::Palette::ink2.resolve(dark));
    painter.drawText(QPointF(textLeft, y + does.ascent()), does.elidedText(phrase_.does, Qt::ElideRight, textWidth));

    ui::Card::paintEdge(painter, surface, kCardRadius, dark);
}

} // namespace ravlo::shell
