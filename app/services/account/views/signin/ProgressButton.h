#pragma once

#include <ui/widgets/buttons/PrimaryButton.h>

class QVariantAnimation;

namespace ravlo::account {

// The form's primary button with room for progress: while working, a small spinner (an arc
// turning once a second on the interface clock, at rest under reduced motion) in the surface
// colour, then 6 after it the label, the two centred together on the capsule; otherwise the
// label alone, as PrimaryButton draws it.
class ProgressButton : public ui::PrimaryButton {
    Q_OBJECT
public:
    static constexpr double kSpinnerSize = 12;
    static constexpr double kSpinnerSpacing = 6;

    ProgressButton(const QString &text, double height, QWidget *parent = nullptr);

    bool isWorking() const { return working_; }
    void setWorking(bool working);
    // Whether the spinner is turning now.
    bool isTurning() const;
    // The spinner's box, in the widget's coordinates; empty while not working.
    QRectF spinnerBox() const;

protected:
    void paintContent(QPainter &painter) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void followTurn();

    bool working_ = false;
    QVariantAnimation *turn_;
    double angle_ = 0; // degrees
};

} // namespace ravlo::account
