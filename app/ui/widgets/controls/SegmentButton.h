#pragma once

#include <QAbstractButton>

namespace ravlo::ui {

class MotionValue;

// One segment of PillSegments: its label, 12 semibold, inset 12 on each side and 28 high, with
// no background of its own (the control draws the sliding capsule behind it). Its colour moves
// between the unselected and the selected colour of the control's variant; its capsule is the
// hit area.
class SegmentButton : public QAbstractButton {
    Q_OBJECT
public:
    SegmentButton(const QString &label, bool dark, QWidget *parent);

    const QString &label() const { return label_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected, bool animate);

    QSize sizeHint() const override;
    // The label colour drawn now.
    QColor labelColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString label_;
    bool dark_;
    bool selected_ = false;
    MotionValue *selectedness_; // 0 unselected, 1 selected
};

} // namespace ravlo::ui
