#pragma once

#include "CachedLayer.h"
#include "StrellHUD.h"

#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace ravlo::ui {
class AuraOrb;
class BlurFadeEffect;
class ScaleFadeEffect;
class MotionValue;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

class DoneMark;
class HandsFreeHint;

// The HUD's pill, as StrellHUD shows it: a row, vertically centred, 10 points apart, of the mark
// in a 28-point frame, the label (40 to 320 points wide, at most two lines) and the hands-free
// hint when present; padded 9 points before and 18 after, 46 points high. From front to back:
// the night glass in a capsule; the glow, a soft capsule in the mood's tint (radius 14) scaled
// about its centre by 0.86 + 0.12 v across and 0.62 + 0.30 v down, 7 points lower; the outside
// shadow, black at 32 %, radius 6, 3 points down.
//
// The widget spans its parent's width and the pill's height plus transparent room above and
// below for the glow and the shadow; the pill is centred in it (pillRect()). A new look animates
// with Motion::morph: the width, the label (old and new texts blur-fade out and in), the hint
// (blur-fade) and the done mark (scaling from nothing with a fade). The level changes only the
// orb and the glow, without animation.
class HudPill : public QWidget {
    Q_OBJECT
public:
    struct Look {
        QString label;
        bool dimmed = false;
        StrellHUD::Mark mark = StrellHUD::Mark::Orb;
        ui::AuraMood mood = ui::AuraMood::Calm;
        bool hint = false;
        QString key;
    };

    explicit HudPill(QWidget *parent = nullptr);
    ~HudPill() override;

    const Look &look() const { return look_; }
    // Shows a look; animated, or at once (the first look, a picture).
    void setLook(const Look &look, bool animated);
    // The voice level and the glow's opacity for it.
    void setLevel(double level, double glowOpacity);
    double level() const { return level_; }
    double glowOpacity() const { return glowOpacity_; }

    // The pill's size for the look (at rest), and the pill as drawn now, in the widget.
    QSize pillSize() const;
    QRectF pillRect() const;
    // Where the mark's, label's and hint's frames lie now, in the widget.
    QRectF markFrame() const;
    QRectF labelFrame() const;
    // The glow's shape before blurring, in the widget, and the glow alone painted in it.
    QRectF glowRect() const;
    void paintGlow(QPainter &painter) const;

    ui::AuraOrb *orb() const { return orb_; }
    DoneMark *doneMark() const { return done_; }
    HandsFreeHint *hint() const { return hint_; }
    ui::TextBlock *label() const { return label_; }
    bool isAnimating() const;

    static constexpr int kSpacing = 10;
    static constexpr int kMarkFrame = 28;
    static constexpr double kOrbSize = 22;
    static constexpr int kLeading = 9;
    static constexpr int kTrailing = 18;
    static constexpr int kHeight = 46;
    static constexpr int kLabelMin = 40;
    static constexpr int kLabelMax = 320;
    static constexpr int kRoomAbove = 12;
    static constexpr int kRoomBelow = 28;
    static constexpr double kGlowRadius = 14;
    static constexpr double kGlowDown = 7;
    static constexpr double kShadowOpacity = 0.32;
    static constexpr double kShadowRadius = 6;
    static constexpr double kShadowDown = 3;
    static constexpr double kDotSize = 9;
    static constexpr double kDimmed = 0.6;

signals:
    // The pill's width came to the one of its look at the end of a width animation, so its
    // outline is at rest (a look shown at once changes the width without an animation).
    void outlineSettled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ui::TextBlock *makeLabel(const Look &look);
    QSize labelSize(const ui::TextBlock *label) const;
    int hintWidth() const;
    void place();
    void showSwap(double progress);

    Look look_;
    bool hasLook_ = false;
    double level_ = 0;
    double glowOpacity_ = 0.14;

    QWidget *orbHost_; // holds the orb and its canvas, so that hiding it hides both
    ui::AuraOrb *orb_;
    DoneMark *done_;
    ui::ScaleFadeEffect *doneEffect_;
    HandsFreeHint *hint_;
    ui::BlurFadeEffect *hintEffect_;
    ui::TextBlock *label_ = nullptr;
    QPointer<ui::TextBlock> leaving_;
    QWidget *border_;
    CachedLayer shadow_; // behind the glow
    CachedLayer glass_;  // over the glow, under the content

    ui::MotionValue *width_;
    ui::MotionValue *swap_;   // 0 → 1: the old label out, the new one in
    ui::MotionValue *hintIn_; // 0 hidden, 1 shown
    ui::MotionValue *doneIn_; // 0 hidden, 1 shown
};

} // namespace ravlo::shell
