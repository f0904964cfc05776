/*
 * Draws a one-line row of which only the key cap is a child widget; the lock and the text are
 * painted around it. The cap's geometry, set by place(), is therefore what paintEvent() measures
 * the text's start from. A new key or a resize must run place() again before the next paint.
 */
#include "HandsFreeHint.h"

#include <ui/tokens/PlainText.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/Keycap.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::shell {
namespace {

QColor hintColor()
{
    return QColor::fromRgbF(1, 1, 1, float(HandsFreeHint::kOpacity));
}

QFont hintFont()
{
    return ui::uiFont(HandsFreeHint::kTextSize, QFont::Medium);
}

} // namespace

HandsFreeHint::HandsFreeHint(QWidget *parent)
    : QWidget(parent), keycap_(new ui::Keycap(QString(), ui::Keycap::Style::Dark, false, this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Hands-free"));
    // Sets the tooltip and the cap's first position even before a key is known.
    setKey(QString());
}

void HandsFreeHint::setKey(const QString &key)
{
    key_ = key;
    keycap_->setLabel(key);
    setToolTip(ui::plainToolTip(toolTipFor(key)));
    // The cap's width depends on its label, so the parent layout is told that sizeHint() has
    // changed.
    updateGeometry();
    place();
}

QString HandsFreeHint::toolTipFor(const QString &key)
{
    return QStringLiteral("Hands-free. Press ") + key + QStringLiteral(" to finish.");
}

double HandsFreeHint::textWidth() const
{
    return QFontMetricsF(hintFont()).horizontalAdvance(QString::fromLatin1(kText));
}

QSize HandsFreeHint::sizeHint() const
{
    // Rounded up so a fractional text width doesn't cut off the last letter.
    const double width = kLockSize + kSpacing + keycap_->sizeHint().width() + kSpacing + textWidth();
    return {int(std::ceil(width)), kHeight};
}

void HandsFreeHint::place()
{
    const QSize cap = keycap_->sizeHint();
    keycap_->setGeometry(QRect(QPoint(int(kLockSize) + kSpacing, (height() - cap.height()) / 2), cap));
}

void HandsFreeHint::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void HandsFreeHint::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double middle = height() / 2.0;
    ui::drawSymbol(painter, QRectF(0, middle - kLockSize / 2, kLockSize, kLockSize), u"lock.fill", kLockSize,
                   hintColor(), QFont::Bold);

    const QFont font = hintFont();
    const QFontMetricsF metrics(font);
    // QRect::right() is the last column inside the cap, hence the 1 before the gap.
    const double x = keycap_->geometry().right() + 1 + kSpacing;
    // Centres the text's ascent and descent together: with middle 23, ascent 11 and descent 3 the
    // baseline is 27, and the text spans 16 to 30.
    const double baseline = middle + (metrics.ascent() - metrics.descent()) / 2;
    painter.setFont(font);
    painter.setPen(hintColor());
    painter.drawText(QPointF(x, baseline), QString::fromLatin1(kText));
}

} // namespace ravlo::shell
