#pragma once

#include <ui/tokens/ColorPair.h>

#include <QWidget>

namespace ravlo::shell {

// A rounded rectangle of `fill` with corners of `radius` points, filling the widget: the ground
// of the tray panel's cards and figures, on which a layout places their content.
class RoundedFill : public QWidget {
    Q_OBJECT
public:
    RoundedFill(ui::ColorPair fill, double radius, QWidget *parent = nullptr);

    ui::ColorPair fill() const { return fill_; }
    double radius() const { return radius_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ui::ColorPair fill_;
    double radius_;
};

} // namespace ravlo::shell
