#pragma once

#include <QAccessibleWidget>
#include <QString>

namespace ravlo::ui {

class Switch;

// What assistive technology sees of a Switch: a check box (the toggle role) whose value reads
// "On" or "Off", and whose toggle and press actions ask the owner for the other value, as a
// click does.
class SwitchAccessible : public QAccessibleWidget {
public:
    explicit SwitchAccessible(Switch *control);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;

private:
    Switch *control() const;
};

// The value texts: "On" and "Off".
QString switchValueText(bool on);

// Makes every Switch (and subclass) answer with a SwitchAccessible. Idempotent.
void installSwitchAccessibility();

} // namespace ravlo::ui
