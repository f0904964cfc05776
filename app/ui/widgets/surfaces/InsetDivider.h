#pragma once

#include <QWidget>

namespace ravlo::ui {

// The hairline between two rows: `thickness` points of Palette::hairline at `opacity`, starting
// `inset` points in from the leading edge and running to the trailing edge. The widget is one
// pixel high and lets the pointer through.
class InsetDivider : public QWidget {
    Q_OBJECT
public:
    explicit InsetDivider(double inset = 0, double opacity = 1, double thickness = 1, QWidget *parent = nullptr);

    double inset() const { return inset_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double inset_;
    double opacity_;
    double thickness_;
};

} // namespace ravlo::ui
