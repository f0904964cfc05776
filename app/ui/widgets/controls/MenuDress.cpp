/*
 * Gives pop-up menus the design's colours, separators and check marks. dressMenu() installs one
 * shared style and a palette resolved from the owner widget; the style then paints separators from
 * that palette, and menuCheckIcon() takes its colours from it too. A menu therefore has to be
 * dressed before its check icon is made.
 */
#include "MenuDress.h"

#include "OneLine.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

namespace ravlo::ui {

// Doubling makes the mark literal: "Cut & paste" is passed on as "Cut && paste" and shown with one
// '&'.
QString menuItemText(const QString &label)
{
    QString text = oneLine(label);
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

namespace {

// The application's style, with a menu's separators drawn as a hairline in the palette's Mid.
class MenuStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        // The cast gives null for an option of another type, which then goes to the base style
        // like the other elements.
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (element != CE_MenuItem || !item || item->menuItemType != QStyleOptionMenuItem::Separator) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->fillRect(item->rect, item->palette.window());
        // The half puts a pen of width 1 on the middle of a pixel row: with the centre at 14, the
        // line covers 14 to 15 instead of straddling two rows.
        const qreal y = item->rect.center().y() + 0.5;
        painter->setPen(QPen(item->palette.color(QPalette::Mid), 1));
        painter->drawLine(QPointF(item->rect.left() + kInset, y), QPointF(item->rect.right() - kInset, y));
        painter->restore();
    }

private:
    static constexpr int kInset = 8;
};

QStyle *menuStyle()
{
    // Made once, on the application's style of that moment, and kept for the process.
    static QStyle *style = [] {
        // QProxyStyle takes ownership of its base style, so it gets a fresh instance of the same
        // name and not the application's own object. QWidget::setStyle() takes no ownership, which
        // lets the menus share this one.
        auto *made = new MenuStyle(QStyleFactory::create(QApplication::style()->name()));
        made->setParent(qApp);
        return made;
    }();
    return style;
}

} // namespace

// The colours are resolved during the call, so a menu that outlives a change of appearance needs
// dressing again.
void dressMenu(QMenu &menu, const QWidget &owner)
{
    menu.setStyle(menuStyle());
    QPalette palette = menu.palette();
    const QColor surface = Palette::surface.on(&owner), ink = Palette::ink.on(&owner);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, surface);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::Highlight, Palette::well.on(&owner));
    // The separators are the design's hairline (the style's own shade of the surface cannot be
    // seen on the night surface).
    palette.setColor(QPalette::Mid, Palette::hairline.on(&owner));
    // These come after the loops because setColor() without a group writes the disabled colours as
    // well, and would replace them with ink.
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::ink3.on(&owner));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::ink3.on(&owner));
    menu.setPalette(palette);
}

QIcon menuCheckIcon(const QMenu &menu, qreal scale)
{
    const int side = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
    QIcon icon;
    const auto add = [&](QPalette::ColorRole role, QIcon::Mode mode) {
        // The pixmap is sized in device pixels but drawn in points: a side of 16 at scale 2 gives
        // 32 by 32 pixels, still painted as 0 to 16.
        QPixmap pixmap(QSize(side, side) * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        drawSymbol(painter, QRectF(0, 0, side, side), u"checkmark", side, menu.palette().color(role), QFont::DemiBold);
        painter.end();
        icon.addPixmap(pixmap, mode);
    };
    add(QPalette::Text, QIcon::Normal);
    // Both modes get the highlighted colour, so the mark matches whichever of them a style asks
    // for under the pointer.
    add(QPalette::HighlightedText, QIcon::Active);
    add(QPalette::HighlightedText, QIcon::Selected);
    return icon;
}

} // namespace ravlo::ui
