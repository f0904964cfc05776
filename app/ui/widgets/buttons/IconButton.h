#pragma once

#include "StyledButton.h"

#include <ui/tokens/ColorPair.h>

namespace ravlo::ui {

// A circular symbol button: the symbol `symbol` (a system symbol name, see tokens/Symbols.h) at
// 0.45 × `size` points, semibold, centred in a `size` × `size` square, coloured `tint` and
// Palette::ink while the pointer is over it. Behind it a circle of Palette::well that shows only
// under the pointer; the circle is the hit area. Hover moves with Motion::snappy; a press gives
// the feedback of kPressScale. `help` is its tooltip (plain text) and its accessible name.
class IconButton : public StyledButton {
    Q_OBJECT
public:
    IconButton(const QString &symbol, const QString &help, ColorPair tint, double size, QWidget *parent = nullptr);

    QString symbol() const { return symbol_; }
    void setSymbol(const QString &symbol);
    QString help() const { return help_; }
    void setHelp(const QString &help);
    ColorPair tint() const { return tint_; }
    void setTint(ColorPair tint);
    double buttonSize() const { return size_; }
    void setButtonSize(double size);
    // The symbol's size in design points: 0.45 × size.
    double symbolSize() const { return 0.45 * size_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // The size × size square, centred in the widget.
    QRectF frame() const override;

protected:
    QPainterPath shape() const override;
    void paintContent(QPainter &painter) override;

private:
    QString symbol_;
    QString help_;
    ColorPair tint_;
    double size_ = 28;
};

} // namespace ravlo::ui
