#pragma once

#include "LabelButton.h"

#include <ui/tokens/ColorPair.h>

namespace ravlo::ui {

// A button of plain words: a 13-point semibold label in `color` that turns Palette::ink under the
// pointer while enabled (moving with Motion::snappy). While pressed the whole label drops to
// opacity 0.6, at once. Disabled, the label is `color` at opacity 0.4 and the pointer changes
// nothing.
class TextButton : public LabelButton {
    Q_OBJECT
public:
    TextButton(const QString &text, ColorPair color, QWidget *parent = nullptr);

    ColorPair color() const { return color_; }
    void setColor(ColorPair color);

protected:
    void paintContent(QPainter &painter) override;

private:
    ColorPair color_;
};

} // namespace ravlo::ui
