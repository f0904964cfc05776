#pragma once

#include <QWidget>

class QVariantAnimation;

namespace ravlo::settings {

// The waiting sign of the account step: a 22-point ring in the hairline colour with a quarter
// arc of the second ink turning once a second, on the interface clock, while it is shown (and
// still under reduced motion, which leaves it at rest).
class WaitingIndicator : public QWidget {
    Q_OBJECT
public:
    explicit WaitingIndicator(QWidget *parent = nullptr);

    bool isTurning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *turn_;
    double angle_ = 0; // degrees
};

} // namespace ravlo::settings
