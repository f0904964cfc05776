#pragma once

#include <QObject>

class QWidget;

namespace ravlo {
class Appearance;
}

namespace ravlo::ui {

// The appearance the interface draws in: whether the desktop is dark, whether the user asked for
// less motion, and which widget subtrees are forced dark whatever the desktop says (the HUD, the
// today card, the setup window, the tour). Colour pairs are resolved against it each time they
// are drawn, so a change repaints with the other values; nothing caches a resolved colour.
//
// Process-wide and GUI-thread only. The application sets the two values from its appearance
// layer; tests set them directly.
class ThemeMode : public QObject {
    Q_OBJECT
public:
    static ThemeMode &instance();

    static bool systemDark();
    static bool reduceMotion();
    // Each setter repaints every widget and emits changed() when the value changes.
    static void setSystemDark(bool dark);
    static void setReduceMotion(bool reduce);

    // Takes both values from `appearance` now and whenever it changes, for as long as it lives.
    static void follow(Appearance &appearance);

    // Marks `root` and everything inside it as drawn in night values (or lifts the mark).
    static void forceDark(QWidget *root, bool forced = true);
    // Whether `widget` draws in night values: it or an ancestor is forced dark, or the desktop is
    // dark. A null widget answers for the desktop.
    static bool isDark(const QWidget *widget);

signals:
    void changed();

private:
    ThemeMode() = default;
    void repaintAll();

    bool systemDark_ = false;
    bool reduceMotion_ = false;
};

} // namespace ravlo::ui
