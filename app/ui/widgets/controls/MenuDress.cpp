#include "MenuDress.h"

#include "OneLine.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Symbols.h>

#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

namespace ravlo::ui {

QString menuItemText(const QString &label)
{
    QString text = oneLine(label);
    text.replace(u'&', QStringLiteral("&&"));
    return text;
}

void dressMenu(QMenu &menu, const QWidget &owner)
{
    QPalette palette = menu.palette();
    const QColor surface = Palette::surface.on(&owner), ink = Palette::ink.on(&owner);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
        palette.setColor(role, surface);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(role, ink);
    palette.setColor(QPalette::Highlight, Palette::well.on(&owner));
    palette.setColor(QPalette::Disabled, QPalette::Text, Palette::ink3.on(&owner));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, Palette::ink3.on(&owner));
    menu.setPalette(palette);
}

QIcon menuCheckIcon(const QMenu &menu, qreal scale)
{
    const int side = menu.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &menu);
    QIcon icon;
    const auto add = [&](QPalette::ColorRole role, QIcon::Mode mode) {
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
    add(QPalette::HighlightedText, QIcon::Active);
    add(QPalette::HighlightedText, QIcon::Selected);
    return icon;
}

} // namespace ravlo::ui
