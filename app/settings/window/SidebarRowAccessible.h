#pragma once

#include <QAccessibleWidget>

namespace ravlo::settings {

class SidebarRow;

// What assistive technology sees of a sidebar row: a button named by the pane's title that can
// be selected, and is selected while its pane is shown; pressing it selects the pane, as a click
// does.
class SidebarRowAccessible : public QAccessibleWidget {
public:
    explicit SidebarRowAccessible(SidebarRow *row);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    SidebarRow *row() const;
};

// Makes every SidebarRow answer with a SidebarRowAccessible. Idempotent.
void installSidebarRowAccessibility();

} // namespace ravlo::settings
