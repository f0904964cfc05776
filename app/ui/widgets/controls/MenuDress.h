#pragma once

#include <QIcon>
#include <QString>

class QMenu;
class QWidget;

// The look of the pop-up menus the capsule controls open (PillMenu, the shortcut picker's menu).
namespace ravlo::ui {

// An item's text shown as written: QAction reads '&' as the mark of a mnemonic and a tab as the
// start of a shortcut's text.
QString menuItemText(const QString &label);

// Gives `menu` the tokens' colours of `owner`'s appearance: the surface behind, ink text, the
// well under the pointer, ink3 for disabled items.
void dressMenu(QMenu &menu, const QWidget &owner);

// The "checkmark" symbol as a menu icon, in the menu's own text colours (plain and highlighted),
// so it reads like the item's label whatever the menu's style paints behind it; drawn for the
// device pixel ratio `scale`.
QIcon menuCheckIcon(const QMenu &menu, qreal scale);

} // namespace ravlo::ui
