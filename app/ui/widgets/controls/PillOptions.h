#pragma once

#include <QList>
#include <QString>
#include <QVariant>

namespace ravlo::ui {

// One segment of PillSegments: the value it stands for and its label.
struct PillSegment {
    QVariant value;
    QString label;
};

// One option of PillPicker and PillMenu: its label and the value it stands for.
struct PillChoice {
    QString label;
    QVariant value;
};

} // namespace ravlo::ui
