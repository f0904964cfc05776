#pragma once

#include "TonalButton.h"

#include <ui/tokens/ColorPair.h>

namespace ravlo::ui {

// The soft pill: the tonal button's label and colours on a capsule `height` points high, that
// shows its disabled state: the label fades to opacity 0.4 and the pointer changes nothing (the
// fill stays Palette::well). While enabled it turns Palette::hairline under the pointer.
//
// The tint is kept for callers that pass one, and changes nothing in the drawing: the pill's
// colours come from `destructive`, hover and the enabled flag only.
class CapsuleButton : public TonalButton {
    Q_OBJECT
public:
    CapsuleButton(const QString &text, ColorPair tint, bool destructive, double height, QWidget *parent = nullptr);

    ColorPair tint() const { return tint_; }
    void setTint(ColorPair tint) { tint_ = tint; }
    void setHeight(double height);

protected:
    QColor labelColor() const override;

private:
    ColorPair tint_;
};

} // namespace ravlo::ui
