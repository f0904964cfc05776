#pragma once

#include "StyledButton.h"

#include <QColor>
#include <QFont>

namespace ravlo::ui {

// A text label on a capsule: the shared body of the capsule styles (ink, tonal, primary,
// aurora, capsule, ember). The label is the button's text(), drawn verbatim (plain text, no
// mnemonic) in the style's font and colour, centred, with `inset` points on each side; the
// capsule is `pillHeight` points high, as wide as the widget's contents, and centred vertically
// in them. The capsule is the hit area, and a press scales it about its centre.
//
// A style that draws a glow outside the capsule reserves room for it as contents margins: the
// widget is then larger than its capsule by those margins, and a layout places it by the
// widget, so a caller aligning the capsule with other views allows for them.
class PillButton : public StyledButton {
    Q_OBJECT
public:
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The capsule.
    QRectF frame() const override;

protected:
    PillButton(const QString &text, QWidget *parent);

    // The label's metrics; a change updates the size hint.
    void setLabelMetrics(double fontSize, double inset, double pillHeight);
    double pillHeight() const { return pillHeight_; }
    QFont labelFont() const;

    QPainterPath shape() const override;
    void paintContent(QPainter &painter) override;
    // What lies behind the label: the capsule's fill, glow and highlight.
    virtual void paintBackground(QPainter &painter, const QPainterPath &capsule) = 0;
    // Resolved at paint time.
    virtual QColor labelColor() const = 0;

private:
    double fontSize_ = 13;
    double inset_ = 16;
    double pillHeight_ = 32;
};

} // namespace ravlo::ui
