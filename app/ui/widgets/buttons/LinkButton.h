#pragma once

#include "LabelButton.h"

#include <ui/tokens/ColorPair.h>

namespace ravlo::ui {

// A link: a 13-point semibold label in `tint`, with a solid underline in `tint` at half its
// opacity. While pressed the text (not the underline) dims to opacity 0.6, at once. Disabled, it
// looks the same (it only ignores clicks).
class LinkButton : public LabelButton {
    Q_OBJECT
public:
    LinkButton(const QString &text, ColorPair tint, QWidget *parent = nullptr);

    ColorPair tint() const { return tint_; }
    void setTint(ColorPair tint);

protected:
    void paintContent(QPainter &painter) override;

private:
    ColorPair tint_;
};

} // namespace ravlo::ui
