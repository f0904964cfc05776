#pragma once

#include "PillOptions.h"

#include <QAbstractButton>

class QMenu;

namespace ravlo::ui {

class MenuLabel;

// A pop-up menu shown as a capsule (well fill, 30 high, the label inset 12 on each side, always
// its natural size) with the current choice and an up-and-down chevron. A click opens a menu of
// every option in order, each selected one with the check mark symbol. The capsule is the hit area.
//
// The menu is controlled: setSelection() from the owner says which value is chosen (the capsule
// shows the label of the first option with that value, or no text when none has it; every item
// with that value is checked). Choosing an item only asks, with selectionRequested(); the owner
// writes the value back with setSelection(), or leaves it. Labels are shown as written.
class PillMenu : public QAbstractButton {
    Q_OBJECT
public:
    explicit PillMenu(QList<PillChoice> options = {}, QWidget *parent = nullptr);

    const QList<PillChoice> &options() const { return options_; }
    void setOptions(QList<PillChoice> options);
    const QVariant &selection() const { return selection_; }
    void setSelection(const QVariant &value);

    // Whether option `index` has the selected value (its item shows the check mark).
    bool isSelected(qsizetype index) const;
    // The capsule's text now: the label of the first option whose value is the selection.
    QString currentLabel() const;
    // The menu a click opens (one action per option, in order).
    QMenu *menu() const { return menu_; }
    MenuLabel *label() const { return label_; }

    QSize sizeHint() const override;

signals:
    void selectionRequested(const QVariant &value);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    void rebuildMenu();
    void dressMenu();
    void showSelection();
    void openMenu();
    void placeLabel();

    QList<PillChoice> options_;
    QVariant selection_;
    MenuLabel *label_;
    QMenu *menu_;
};

} // namespace ravlo::ui
