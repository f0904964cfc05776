#pragma once

#include <QWidget>

namespace ravlo::shell {

// The mark of a noted word: a circle 18 points across, centred in the widget, with a 1.5-point
// line of white at 55 % drawn inside its edge. Decorative: the mouse passes through it.
class NotedRing : public QWidget {
    Q_OBJECT
public:
    explicit NotedRing(QWidget *parent = nullptr);

    // The circle whose inside the line follows, in the widget's coordinates.
    QRectF ringFrame() const;

    static constexpr double kDiameter = 18; // points
    static constexpr double kLineWidth = 1.5;
    static constexpr double kOpacity = 0.55;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::shell
