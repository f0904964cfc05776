#pragma once

#include "SetupStep.h"

#include <QWidget>

namespace ravlo::settings {

// The setup's progress: one marker per step, in order, 14 apart. A marker is its sign and, 6
// after it, the step's title in the rounded font at 12.5 points (semibold ink for the current
// step, medium second ink otherwise). The sign of a step before the current one is a 9-point
// bold check mark in mint; the current step's is a capsule 14 × 6 in ink, a later step's a
// 6 × 6 capsule in the third ink at half opacity.
//
// Assistive technology sees one element, named "Step <n> of 2: <title>" for the current step.
class StepBar : public QWidget {
    Q_OBJECT
public:
    explicit StepBar(SetupStep current, QWidget *parent = nullptr);

    SetupStep current() const { return current_; }
    void setCurrent(SetupStep step);

    // "Step 1 of 2: Account", "Step 2 of 2: Set up".
    static QString accessibleLabel(SetupStep current);

    // How a step's marker is drawn against the current step.
    enum class Sign { done, current, later };
    static Sign sign(SetupStep step, SetupStep current);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static QFont titleFont(bool current);
    static double signWidth(Sign sign);

    SetupStep current_;
};

} // namespace ravlo::settings
