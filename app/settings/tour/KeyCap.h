#pragma once

#include <QString>
#include <QWidget>

namespace ravlo::ui {
class MotionValue;
class RoundedShadowEffect;
} // namespace ravlo::ui

namespace ravlo::settings {

// One physical key of the key demonstration: the label on a light key top over a darker key body
// whose rim shows below the top, casting a shadow. Its colours are fixed, the same in light and
// dark: label #18181B, body #D6D5D0, top #FBFBFA.
//
// The label is in the rounded system font, semibold, at 24 points when it has fewer than three
// characters (grapheme clusters) and at 18 otherwise, padded 20 on each side; the key is at least
// 72 × 60. Pressed, the key sits 3 points lower, its rim shrinks from 4 points to 1 and its shadow
// tightens (black 0.3, blur 14, 8 down at rest; black 0.18, blur 6, 3 down pressed). A change of
// `down` moves there with Motion::snappy, or at once when asked.
//
// The widget is the key's frame plus the 3 points of travel below it; the shadow is drawn beyond
// the widget through its graphics effect. The label is plain text; the cap is not announced to
// assistive technology on its own (the demonstration speaks for it).
class KeyCap : public QWidget {
    Q_OBJECT
public:
    static constexpr double kTravel = 3; // points the key moves down when pressed

    explicit KeyCap(const QString &label, bool down = false, QWidget *parent = nullptr);

    QString label() const { return label_; }
    bool down() const { return down_; }
    void setDown(bool down, bool animated = true);

    // The label's size in points: 24 below three characters, else 18.
    static double labelSize(const QString &label);
    QFont labelFont() const;

    // The key at rest in the widget's coordinates (at its top), and where it is drawn now.
    QRectF keyRect() const;
    QRectF drawnKeyRect() const;
    // The key top as drawn now: the drawn key less its rim at the bottom.
    QRectF topRect() const;
    // 0 up, 1 pressed, in between while moving.
    double pressAmount() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF keySize() const;
    void refresh();

    QString label_;
    bool down_;
    ui::MotionValue *press_;
    ui::RoundedShadowEffect *shadow_;
};

} // namespace ravlo::settings
