/*
 * Lays out and paints a title above a line with the heard word struck out, an arrow and the meant
 * word. The constructor does all measuring and shortening once and stores the resulting texts and
 * widths. The box methods derive positions from those, each from the one to its left, and both
 * sizeHint() and paintEvent() rely on them, so the size reported and the drawing agree.
 */
#include "ToastWords.h"

#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/controls/OneLine.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::shell {
namespace {

const QColor kTitleInk = ui::rgb(0xFFFFFF, 0.55);
const QColor kHeardInk = ui::rgb(0xFFFFFF, 0.45);
const QColor kStrikeInk = ui::rgb(0xFFFFFF, 0.40);
const QColor kArrowInk = ui::rgb(0xFFFFFF, 0.40);
const QColor kMeantInk = ui::rgb(0xFFFFFF);

// The baseline of `font`'s text centred on a line of `height` from `top`, on a whole pixel.
double baseline(const QFont &font, double top, double height)
{
    const QFontMetricsF fm(font);
    // With a line of 20 from top 0, a font height of 16 and an ascent of 13, the baseline is 2 +
    // 13 = 15.
    return std::round(top + (height - fm.height()) / 2 + fm.ascent());
}

} // namespace

ToastWords::ToastWords(const QString &title, const QString &heard, const QString &meant, QWidget *parent)
    : QWidget(parent), title_(title)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);

    const QFontMetricsF titleMetrics(titleFont()), heardMetrics(heardFont()), meantMetrics(meantFont());
    titleWidth_ = titleMetrics.horizontalAdvance(title_);
    titleHeight_ = titleMetrics.height();
    lineHeight_ = std::max({heardMetrics.height(), meantMetrics.height(), kArrowSize});

    const QString heardLine = ui::oneLine(heard), meantLine = ui::oneLine(meant);
    // What the two words may share once the arrow and the gap on each side of it are taken off.
    const double room = kMaxLineWidth - kArrowSize - 2 * kWordSpacing;
    const auto [heardRoom, meantRoom] =
        shareLine(heardMetrics.horizontalAdvance(heardLine), meantMetrics.horizontalAdvance(meantLine), room);
    shownHeard_ = heardMetrics.elidedText(heardLine, Qt::ElideRight, heardRoom);
    shownMeant_ = meantMetrics.elidedText(meantLine, Qt::ElideRight, meantRoom);
    // Measured again after shortening, since an elided text can be narrower than its room; the
    // strike and the arrow must follow the text actually drawn.
    heardWidth_ = heardMetrics.horizontalAdvance(shownHeard_);
    meantWidth_ = meantMetrics.horizontalAdvance(shownMeant_);
}

// Shortens only what has to be. With a room of 200, widths 50 and 300 become 50 and 150, while 150
// and 150 become 100 each. The sum of the results never exceeds the room.
std::pair<double, double> ToastWords::shareLine(double heard, double meant, double room)
{
    room = std::max(room, 0.0);
    if (heard + meant <= room)
        return {heard, meant};
    const double half = room / 2;
    // Both together are too wide here, so if this word fits in half, the other is wider than what
    // remains and takes all of it.
    if (heard <= half)
        return {heard, room - heard};
    if (meant <= half)
        return {room - meant, meant};
    return {half, half};
}

QFont ToastWords::titleFont()
{
    return ui::uiFont(11, QFont::DemiBold);
}

QFont ToastWords::heardFont()
{
    return ui::Typo::body.font();
}

QFont ToastWords::meantFont()
{
    return ui::Typo::bodyStrong.font();
}

QRectF ToastWords::heardBox() const
{
    return {0, lineTop(), heardWidth_, lineHeight_};
}

QRectF ToastWords::strikeBox() const
{
    // Where the font puts its strike-out line, on whole pixels so that it stays crisp.
    const QFont font = heardFont();
    const QFontMetricsF fm(font);
    const double thickness = std::max(std::round(fm.lineWidth()), 1.0);
    // strikeOutPos() counts upwards from the baseline, hence the subtraction; half the thickness
    // centres the line on that position. Baseline 30, position 4 and thickness 1 give 25.5,
    // rounded to 26.
    const double top = std::round(baseline(font, lineTop(), lineHeight_) - fm.strikeOutPos() - thickness / 2);
    return {0, top, heardWidth_, thickness};
}

QRectF ToastWords::arrowBox() const
{
    const double left = heardWidth_ + kWordSpacing;
    return {left, lineTop() + (lineHeight_ - kArrowSize) / 2, kArrowSize, kArrowSize};
}

QRectF ToastWords::meantBox() const
{
    return {arrowBox().right() + kWordSpacing, lineTop(), meantWidth_, lineHeight_};
}

QSize ToastWords::sizeHint() const
{
    const double width = std::max(titleWidth_, meantBox().right());
    // Rounded up, so that a fractional width such as 120.2 gets 121 pixels and the last glyph is
    // not cut.
    return {int(std::ceil(width)), int(std::ceil(lineTop() + lineHeight_))};
}

void ToastWords::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    const QFont title = titleFont();
    p.setFont(title);
    p.setPen(kTitleInk);
    p.drawText(QPointF(0, baseline(title, 0, titleHeight_)), title_);

    const QFont heard = heardFont();
    const double heardBaseline = baseline(heard, lineTop(), lineHeight_);
    p.setFont(heard);
    p.setPen(kHeardInk);
    p.drawText(QPointF(0, heardBaseline), shownHeard_);
    // Filled after the word so that the line lies over the letters.
    p.fillRect(strikeBox(), kStrikeInk);

    ui::drawSymbol(p, arrowBox(), u"arrow.right", kArrowSize, kArrowInk, QFont::Bold);

    const QFont meant = meantFont();
    p.setFont(meant);
    p.setPen(kMeantInk);
    // The baseline is worked out again from this font's own metrics, which may differ from those
    // of the heard word.
    p.drawText(QPointF(meantBox().left(), baseline(meant, lineTop(), lineHeight_)), shownMeant_);
}

} // namespace ravlo::shell
