#pragma once

#include "PillSegments.h"

namespace ravlo::ui {

// PillSegments over (label, value) choices, always in the light variant, named for assistive
// technology by `accessibleName`. Selection works as in PillSegments.
class PillPicker : public PillSegments {
    Q_OBJECT
public:
    PillPicker(const QList<PillChoice> &options, const QString &accessibleName, QWidget *parent = nullptr);
};

} // namespace ravlo::ui
