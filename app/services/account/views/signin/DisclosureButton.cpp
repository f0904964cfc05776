/*
 * Draws a section's label and turns clicks into requests. A click leaves as toggleRequested() and
 * changes nothing here; open_ moves only through setOpen(), so the chevron shows what the owner
 * has decided. The size hints and the painting measure with one font, so at the hinted width the
 * title fits whole.
 */
#include "DisclosureButton.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::account {

namespace {
QFont disclosureFont()
{
    return ui::Theme::Typography::body.font();
}
} // namespace

DisclosureButton::DisclosureButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &DisclosureButton::toggleRequested);
}

void DisclosureButton::setOpen(bool open)
{
    // Owners may call this on every refresh; an unchanged state costs no repaint.
    if (open == open_)
        return;
    open_ = open;
    update();
}

QSize DisclosureButton::sizeHint() const
{
    const QFontMetricsF metrics(disclosureFont());
    return {int(std::ceil(kChevronSize + kSpacing + metrics.horizontalAdvance(text()))),
            int(std::ceil(std::max(metrics.height(), kChevronSize)))};
}

QSize DisclosureButton::minimumSizeHint() const
{
    // The title counts for nothing here because painting can elide it: 14 + 6 gives 20.
    return {int(std::ceil(kChevronSize + kSpacing)), sizeHint().height()};
}

void DisclosureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QColor color = ui::Palette::ink2.on(this);
    const QRectF chevron(0, (height() - kChevronSize) / 2, kChevronSize, kChevronSize);
    ui::drawSymbol(painter, chevron, open_ ? u"chevron.down" : u"chevron.right", kChevronSize, color);
    const QFont font = disclosureFont();
    // Below 20 wide the room would be negative: at 15, 15 - 14 - 6 is -5 and becomes 0.
    const QRectF title(kChevronSize + kSpacing, 0, std::max(0.0, width() - kChevronSize - kSpacing), height());
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace ravlo::account
