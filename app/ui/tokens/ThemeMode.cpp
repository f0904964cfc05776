/*
 * Keeps one process-wide appearance state and answers whether a widget draws dark. Values arrive
 * through the setters, called directly or from the Appearance signals that follow() connects; a
 * changed dark value schedules repaints, and drawing code can then ask isDark() again.
 */
#include "ThemeMode.h"

#include <appearance/Appearance.h>

#include <QApplication>
#include <QWidget>

namespace ravlo::ui {
namespace {

constexpr char kForcedDark[] = "ravloForcedDark";

} // namespace

ThemeMode &ThemeMode::instance()
{
    static ThemeMode *mode = new ThemeMode; // lives as long as the process
    return *mode;
}

bool ThemeMode::systemDark()
{
    return instance().systemDark_;
}

bool ThemeMode::reduceMotion()
{
    return instance().reduceMotion_;
}

void ThemeMode::setSystemDark(bool dark)
{
    ThemeMode &mode = instance();
    if (mode.systemDark_ == dark)
        return;
    // Stored before the repaint and the signal, so slots that read systemDark() get the new value.
    mode.systemDark_ = dark;
    mode.repaintAll();
    emit mode.changed();
}

void ThemeMode::setReduceMotion(bool reduce)
{
    ThemeMode &mode = instance();
    if (mode.reduceMotion_ == reduce)
        return;
    mode.reduceMotion_ = reduce;
    emit mode.changed();
}

void ThemeMode::follow(Appearance &appearance)
{
    setSystemDark(appearance.dark());
    setReduceMotion(appearance.reduceMotion());
    connect(&appearance, &Appearance::darkChanged, &instance(), [](bool dark) { setSystemDark(dark); });
    connect(&appearance, &Appearance::reduceMotionChanged, &instance(),
            [](bool reduce) { setReduceMotion(reduce); });
}

void ThemeMode::forceDark(QWidget *root, bool forced)
{
    // An invalid QVariant removes the dynamic property, so lifting the mark leaves the widget to
    // its ancestors and the desktop.
    root->setProperty(kForcedDark, forced ? QVariant(true) : QVariant());
    root->update();
    for (QWidget *child : root->findChildren<QWidget *>())
        child->update();
}

bool ThemeMode::isDark(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w->property(kForcedDark).toBool())
            return true;
    }
    return systemDark();
}

void ThemeMode::repaintAll()
{
    // Widgets need a QApplication; with no application, or a plain QGuiApplication, there is
    // nothing to repaint.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    for (QWidget *w : QApplication::allWidgets())
        w->update();
}

} // namespace ravlo::ui
