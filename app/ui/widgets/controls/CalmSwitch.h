#pragma once

#include "Switch.h"

namespace ravlo::ui {

// The switch of the settings rows and the word rows: a Switch standing in for a labelled toggle
// (the row draws the label; give the switch the label as its accessible name). Drawn at opacity
// 0.4 when disabled; a disabled switch ignores clicks.
class CalmSwitch : public Switch {
    Q_OBJECT
public:
    explicit CalmSwitch(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::ui
