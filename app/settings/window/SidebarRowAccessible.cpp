/*
 * Presents sidebar rows to assistive technology as buttons that can also be selected. Qt calls the
 * factory when it needs a row's interface, and the interface reads the title and selection from
 * the row itself on each query.
 */
#include "SidebarRowAccessible.h"

#include "SidebarRow.h"

namespace ravlo::settings {
namespace {

QAccessibleInterface *sidebarRowFactory(const QString &className, QObject *object)
{
    // Null tells Qt that this factory does not handle the class, so it can try others.
    if (className != QLatin1String(SidebarRow::staticMetaObject.className()))
        return nullptr;
    auto *row = qobject_cast<SidebarRow *>(object);
    return row ? new SidebarRowAccessible(row) : nullptr;
}

} // namespace

SidebarRowAccessible::SidebarRowAccessible(SidebarRow *row) : QAccessibleWidget(row, QAccessible::Button)
{}

SidebarRow *SidebarRowAccessible::row() const
{
    // The cast holds because the constructor accepts nothing but a SidebarRow.
    return static_cast<SidebarRow *>(widget());
}

QString SidebarRowAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return row()->title();
    return QAccessibleWidget::text(t);
}

QAccessible::State SidebarRowAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.selectable = true;
    s.selected = row()->isSelected();
    return s;
}

QStringList SidebarRowAccessible::actionNames() const
{
    return {pressAction()};
}

void SidebarRowAccessible::doAction(const QString &actionName)
{
    // click() emits the same clicked signal as the mouse, so the pane is chosen by the usual path.
    if (actionName == pressAction())
        row()->click();
}

void installSidebarRowAccessibility()
{
    // A static local is initialised once, so however many rows are made, the factory is installed
    // a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&sidebarRowFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ravlo::settings
