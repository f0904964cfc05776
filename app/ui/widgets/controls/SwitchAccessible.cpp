/*
 * Connects Switch to Qt's accessibility: a factory builds a SwitchAccessible for a switch, and
 * that reads its state from the control on each query. Actions go through click(), so they end in
 * toggleRequested() like a press of the mouse. Switch's constructor installs the factory, and
 * setOn() shares switchValueText() for its change event.
 */
#include "SwitchAccessible.h"

#include "Switch.h"

#include <QCoreApplication>

namespace ravlo::ui {
namespace {

QAccessibleInterface *switchFactory(const QString &className, QObject *object)
{
    // Qt asks with the object's own class name first and then with those of its base classes, so a
    // subclass of Switch is matched here too.
    if (className != QLatin1String(Switch::staticMetaObject.className()))
        return nullptr;
    auto *control = qobject_cast<Switch *>(object);
    return control ? new SwitchAccessible(control) : nullptr;
}

} // namespace

SwitchAccessible::SwitchAccessible(Switch *control) : QAccessibleWidget(control, QAccessible::CheckBox)
{}

Switch *SwitchAccessible::control() const
{
    // The cast holds because the constructor accepts nothing but a Switch.
    return static_cast<Switch *>(widget());
}

QString SwitchAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return switchValueText(control()->isOn());
    return QAccessibleWidget::text(t);
}

QAccessible::State SwitchAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    // The button itself is not checkable, so the base state cannot supply these two.
    state.checkable = true;
    state.checked = control()->isOn();
    state.pressed = control()->isDown();
    return state;
}

QStringList SwitchAccessible::actionNames() const
{
    return QStringList{toggleAction(), pressAction()} + QAccessibleWidget::actionNames();
}

void SwitchAccessible::doAction(const QString &actionName)
{
    if (actionName == toggleAction() || actionName == pressAction())
        control()->click(); // a disabled switch ignores it
    else
        QAccessibleWidget::doAction(actionName);
}

QString switchValueText(bool on)
{
    return on ? QCoreApplication::translate("ravlo::ui::Switch", "On")
              : QCoreApplication::translate("ravlo::ui::Switch", "Off");
}

void installSwitchAccessibility()
{
    // The static initialiser runs once, however many switches are built.
    static const bool installed = [] {
        QAccessible::installFactory(&switchFactory);
        return true;
    }();
    (void)installed;
}

} // namespace ravlo::ui
