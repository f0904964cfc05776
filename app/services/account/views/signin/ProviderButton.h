#pragma once

#include <services/account/Provider.h>

#include <QAbstractButton>
#include <QColor>

namespace ravlo::ui {
class MotionValue;
}

namespace ravlo::account {

class GoogleMark;

// The button that signs in with a provider: the provider's mark and, 8 after it, its title
// ("Sign in with Apple", "Continue with Google") in the system font at 14, semibold, centred on
// a capsule 48 high that takes the width it is given and is the whole click target. Apple's
// mark is the symbol "apple.logo" at 15; Google's is a GoogleMark. clicked() is its action.
//
// Its colours follow the appearance it is drawn in, read at every paint (lookFor). While the
// pointer is over a button that is not busy, every colour of it is brightened by the look's
// hover value; the brightness moves there and back on a spring (response 0.18 s, damping 0.85)
// each time the pointer enters or leaves, and jumps when the button turns busy or idle.
//
// A busy button (an account operation runs) is drawn at 0.55 opacity and ignores clicks and
// keys. Busy is its own flag: clearing it does not enable a button its host disabled.
class ProviderButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 48;
    static constexpr double kBusyOpacity = 0.55;

    ProviderButton(Provider provider, bool busy, QWidget *parent = nullptr);

    Provider provider() const { return provider_; }
    bool isBusy() const { return busy_; }
    void setBusy(bool busy);
    bool isHovering() const { return hovering_; }
    // The brightness drawn now (between 0 and the hover value while it moves).
    double brightness() const;
    // Google's mark; none on Apple's button.
    GoogleMark *googleMark() const { return googleMark_; }

    struct Look {
        QColor foreground;
        QColor fill;
        double hoverBrightness = 0;
    };
    // The colours of `provider`'s button in day or night appearance.
    static Look lookFor(Provider provider, bool dark);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool hitButton(const QPoint &pos) const override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;

private:
    // Where the mark and the title sit, centred together in the capsule.
    struct Row {
        QRectF mark;
        QRectF title;
        QString text; // the title as it fits
    };
    Row row() const;
    double markWidth() const;
    double targetBrightness() const;
    void followHover();
    void passLookToMark();

    Provider provider_;
    bool busy_;
    bool hovering_ = false;
    ui::MotionValue *brightness_;
    GoogleMark *googleMark_ = nullptr;
};

} // namespace ravlo::account
