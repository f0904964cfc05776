/*
 * Draws one sidebar row and passes pointer events on without judging them. Entering and leaving
 * only emit signals; the sidebar answers through setHovered(), which starts the fade that repaints
 * the row. The badge, the title's width and the painting are linked: the title ends where a shown
 * badge begins, so a change of badge places it anew and repaints.
 */
#include "SidebarRow.h"

#include "CountBadge.h"
#include "SidebarRowAccessible.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace ravlo::settings {

SidebarRow::SidebarRow(Pane pane, QWidget *parent)
    : QAbstractButton(parent), pane_(pane), hover_(new ui::MotionValue(0, ui::Motion::snappy, this))
{
    // Comes first so that the factory is in place before anything asks for this row's accessible
    // interface.
    installSidebarRowAccessibility();
    setText(paneTitle(pane));
    setAccessibleName(paneTitle(pane));
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    connect(hover_, &ui::MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

void SidebarRow::setSelected(bool selected)
{
    if (selected == selected_)
        return;
    selected_ = selected;
    update();
}

void SidebarRow::setHovered(bool hovered)
{
    if (hovered == hovered_)
        return;
    hovered_ = hovered;
    hover_->animateTo(hovered ? 1 : 0);
}

double SidebarRow::hoverLevel() const
{
    return hover_->value();
}

// A row that never had a count makes no badge. Once made, the badge is kept and merely hidden at
// zero, ready for the next count.
void SidebarRow::setBadge(int count, const QString &toolTip)
{
    if (!badge_ && count <= 0)
        return;
    if (!badge_)
        badge_ = new CountBadge(this);
    badge_->setCount(count);
    badge_->setToolTip(toolTip);
    badge_->setVisible(count > 0);
    // Follows setCount(), because the placing reads the badge's size hint.
    placeBadge();
    update();
}

CountBadge *SidebarRow::badge() const
{
    // isHidden() rather than isVisible(): a badge counts as shown even while the window itself is
    // not yet on screen.
    return badge_ && !badge_->isHidden() ? badge_ : nullptr;
}

QFont SidebarRow::titleFont() const
{
    return ui::uiFont(13, selected_ ? QFont::DemiBold : QFont::Medium);
}

QRectF SidebarRow::symbolRect() const
{
    return {double(kInset), 0, double(kSymbolFrame), double(height())};
}

// The left edge is 10 + 20 + 11 = 41. A row 220 wide without a badge gives the title 210 - 41 =
// 169; a badge starting at 192 leaves 181 - 41 = 140. A row too narrow gives 0, not a negative
// width.
QRectF SidebarRow::titleRect() const
{
    const double left = kInset + kSymbolFrame + kSpacing;
    const double right = badge() ? badge_->geometry().left() - kSpacing : width() - kInset;
    return {left, 0, std::max(0.0, right - left), double(height())};
}

QSize SidebarRow::sizeHint() const
{
    return {220, kHeight};
}

void SidebarRow::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    emit entered();
}

void SidebarRow::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    emit left();
}

void SidebarRow::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    placeBadge();
}

// Sets the badge against the trailing inset and centres it: one 18 high in a row of 34 sits 8 from
// the top.
void SidebarRow::placeBadge()
{
    if (!badge_)
        return;
    const QSize size = badge_->sizeHint();
    badge_->setGeometry(width() - kInset - size.width(), (height() - size.height()) / 2, size.width(), size.height());
}

void SidebarRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (!selected_ && hoverLevel() > 0) {
        QColor wash = ui::Palette::ink.on(this);
        // The level is clamped so that an overshooting animation cannot push the alpha out of
        // range; halfway, it is 0.04 × 0.5 = 0.02.
        wash.setAlphaF(float(kHoverOpacity * std::clamp(hoverLevel(), 0.0, 1.0)));
        painter.fillPath(ui::roundedRect(QRectF(rect()), kRadius), wash);
    }
    const QColor color = (selected_ ? ui::Palette::ink : ui::Palette::ink2).on(this);
    ui::drawSymbol(painter, symbolRect(), symbol(), kSymbolSize, color, QFont::DemiBold);
    const QFont font = titleFont();
    const QRectF box = titleRect();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(title(), Qt::ElideRight, box.width()));
}

} // namespace ravlo::settings
