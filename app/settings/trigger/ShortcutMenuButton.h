#pragma once

#include "core/keys/Trigger.h"

#include <QAbstractButton>

class QAction;
class QMenu;

namespace ravlo::ui {
class MenuLabel;
}

namespace ravlo::settings {

// The trigger picker's menu button: a capsule on the well (34 high, the label inset 16 on each
// side, always its natural size) showing the trigger's title, named "Shortcut: " and the title
// for assistive technology. A click opens its menu: the presets in order, the one equal to the
// trigger with the check mark; when the trigger is no preset, a divider and a checked row of
// its own title that does nothing; a divider and "Record a new shortcut…".
//
// The button is controlled: setTrigger() says which trigger is current; choosing an item only
// asks, with presetChosen() or recordRequested().
class ShortcutMenuButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr int kPadding = 16;

    explicit ShortcutMenuButton(const Trigger &trigger, QWidget *parent = nullptr);

    const Trigger &trigger() const { return trigger_; }
    void setTrigger(const Trigger &trigger);

    // The menu a click opens, as it stands for the current trigger.
    QMenu *menu() const { return menu_; }
    ui::MenuLabel *label() const { return label_; }

    QSize sizeHint() const override;

signals:
    void presetChosen(const ravlo::Trigger &preset);
    void recordRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void rebuildMenu();
    void openMenu();
    void placeLabel();

    Trigger trigger_;
    ui::MenuLabel *label_;
    QMenu *menu_;
};

} // namespace ravlo::settings
