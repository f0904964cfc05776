#pragma once

#include <QPixmap>
#include <QWidget>

namespace ravlo::ui {
class MotionAnimation;
}

namespace ravlo::settings {

// The picture of a page that has just been left, fading out over the page area: drawn at full
// strength at first, then fading on an ease-out of kSeconds on the interface clock, after which
// it deletes itself. It takes neither clicks nor the pointer, so the new page under it is usable
// at once. The page itself is gone already: this is only its picture.
class LeavingPage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSeconds = 0.1;

    LeavingPage(QPixmap picture, QWidget *parent);

    double opacity() const { return opacity_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap picture_;
    double opacity_ = 1;
    ui::MotionAnimation *fade_;
};

} // namespace ravlo::settings
