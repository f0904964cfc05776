/*
 * Paints a lock and one sentence on a single line, sized from the help font. sizeHint and
 * paintEvent use the same constants and text(), so the hint leaves room for exactly what is drawn.
 */
#include "PrivacyLine.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::settings {

namespace {
constexpr double kLockSize = 12;
constexpr double kSentenceSpacing = 10;
} // namespace

PrivacyLine::PrivacyLine(QWidget *parent) : QWidget(parent)
{
    setAccessibleName(text());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString PrivacyLine::text()
{
    return QStringLiteral("Your voice and your words never leave this computer.");
}

QSize PrivacyLine::sizeHint() const
{
    const QFontMetricsF metrics(ui::Theme::Typography::help.font());
    // Rounded up, since a fraction lost here could make paintEvent elide the sentence.
    return {int(std::ceil(kLockSize + kSentenceSpacing + metrics.horizontalAdvance(text()))),
            int(std::ceil(std::max(kLockSize, metrics.height())))};
}

void PrivacyLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const double middle = height() / 2.0;
    ui::drawSymbol(painter, QRectF(0, middle - kLockSize / 2, kLockSize, kLockSize), u"lock", kLockSize,
                   ui::Palette::mint.on(this), QFont::DemiBold);
    const QFont font = ui::Theme::Typography::help.font();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(ui::Palette::ink2.on(this));
    const double x = kLockSize + kSentenceSpacing;
    // drawText takes the baseline, so it is shifted to centre the glyphs: with ascent 12 and
    // descent 4 it lies 4 below the middle. In a narrow widget the sentence ends in an ellipsis.
    painter.drawText(QPointF(x, middle + (metrics.ascent() - metrics.descent()) / 2),
                     metrics.elidedText(text(), Qt::ElideRight, std::max(0.0, width() - x)));
}

} // namespace ravlo::settings
