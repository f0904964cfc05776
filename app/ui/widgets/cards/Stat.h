#pragma once

#include "CountingNumber.h"

#include <ui/motion/Curve.h>
#include <ui/motion/Motion.h>

#include <QString>
#include <QWidget>

namespace ravlo::ui {

class MotionAnimation;

// A big figure with a caption under it: `value` in the system font 22 semibold of the rounded
// design, in ink; 2 below it `label` in the caption face, in the third ink; leading-aligned.
// Both are plain text.
//
// setValue(text, true) counts: when the old and the new text both hold a number, the figure
// shows the new text with the number rolling from the old number to the new one along `curve`
// on the interface clock, and the new text exactly at the end. Texts without a number change at
// once.
class Stat : public QWidget {
    Q_OBJECT
public:
    Stat(const QString &value, const QString &label, QWidget *parent = nullptr);

    QString value() const { return value_; }
    QString label() const { return label_; }
    // What the figure shows now: value() except while counting.
    QString shownValue() const { return shown_; }

    void setValue(const QString &value, bool animated = false, Curve curve = Motion::smooth);
    void setLabel(const QString &label);

    static QFont valueFont();
    static QFont labelFont();
    double valueBaseline() const;
    double labelBaseline() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void show(const QString &text);
    void countTo(double fraction);
    void changed();

    QString value_;
    QString label_;
    QString shown_;
    // The widest text shown during the count (its start or its end), so that the layout does not
    // change on every frame.
    QString widest_;
    // The numbers counted between, while counting.
    std::optional<CountingNumber> from_;
    std::optional<CountingNumber> to_;
    MotionAnimation *count_;
};

} // namespace ravlo::ui
