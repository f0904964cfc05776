#pragma once

#include <QWidget>

namespace ravlo::shell {

// A hairline one pixel high in Palette::hairline at `opacity`, starting `inset` points in from
// the leading edge and running to the trailing edge.
class InsetDivider : public QWidget {
    Q_OBJECT
public:
    explicit InsetDivider(double inset = 0, double opacity = 1, QWidget *parent = nullptr);

    double inset() const { return inset_; }
    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double inset_;
    double opacity_;
};

} // namespace ravlo::shell
