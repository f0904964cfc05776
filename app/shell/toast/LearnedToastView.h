#pragma once

#include <QMargins>
#include <QRect>
#include <QString>
#include <QWidget>

namespace ravlo::ui {
class AuraOrb;
class MotionAnimation;
class OutsideShadow;
class ScaleFadeEffect;
class SoftGlow;
} // namespace ravlo::ui

namespace ravlo::shell {

class DarkPillButton;
class NotedRing;
class ToastCard;
class ToastWords;

// The learned-word toast as a view: what the toast's panel shows for one pair (heard → meant),
// learned or only noted. From the inside out:
//  - a row, centred, 12 points apart: the mark in a 28-point square (for a noted pair a ring,
//    NotedRing; for a learned pair the aura orb in the learned mood, level 0, 20 points), the
//    texts (ToastWords: the title "Learned" or "Noted · once more and it's learned", then the
//    heard word struck through, an arrow and the meant word), and for a learned pair only the
//    "Undo" button (DarkPillButton), whose help reads Stop changing "heard" to "meant". You can
//    switch it back on in Your words.
//  - padded 9 points on the leading side, 18 on the trailing side for a noted pair and 9 for a
//    learned one, 8 above and below: the card, a night glass in a rounded rectangle of radius 22;
//  - behind the card a soft glow in its shape, the learned (or, noted, the calm) mood's tint at
//    22 %, radius 14, 6 points down; behind that an outside shadow, black at 30 %, radius 8,
//    4 points down;
//  - all of it in the night appearance whatever the desktop's, with transparent room around
//    the card for the glow and the shadow: 34 points on each side, 26 above, 42 below.
// The view is as large as its size hint.
//
// Appearing: the first time it is shown (or when appear() is called) it springs with
// Motion::lively from scale 0.86 about the card's bottom centre, blur 6 and opacity 0 to its
// full look (a ui::ScaleFadeEffect, removed from the drawing once it has come to rest).
//
// The pointer entering and leaving the view is reported by hoverChanged(); the Undo button by
// undoClicked(). For assistive technology the toast is one group labelled "Learned: heard to
// meant" (or "Noted: heard to meant. Correct it once more to learn it."), holding the Undo
// button labelled "Undo: don't learn meant"; the mark and the texts are decoration there.
//
// GUI thread only.
class LearnedToastView : public QWidget {
    Q_OBJECT
public:
    LearnedToastView(const QString &heard, const QString &meant, bool noted, QWidget *parent = nullptr);
    ~LearnedToastView() override;

    QString heard() const { return heard_; }
    QString meant() const { return meant_; }
    bool noted() const { return noted_; }

    static QString titleFor(bool noted);
    static QString accessibleLabel(const QString &heard, const QString &meant, bool noted);
    static QString undoHelp(const QString &heard, const QString &meant);
    static QString undoAccessibleName(const QString &meant);

    // The card in the view's coordinates, and the room between its edges and its row.
    QRect cardRect() const;
    QMargins cardPadding() const;

    // The parts; the orb only for a learned pair, the ring and no button for a noted one.
    ToastCard *card() const { return card_; }
    ToastWords *words() const { return words_; }
    ui::AuraOrb *orb() const { return orb_; }
    NotedRing *ring() const { return ring_; }
    DarkPillButton *undoButton() const { return undo_; }
    ui::SoftGlow *glow() const { return glow_; }
    ui::OutsideShadow *shadow() const { return shadow_; }
    ui::ScaleFadeEffect *appearEffect() const { return effect_; }

    // Whether it has begun to appear, and how far: 0 before, 1 at rest (a spring passes 1 on
    // the way).
    bool isShown() const { return shown_; }
    double appearProgress() const;
    bool isAppearing() const;
    // Starts appearing, once; later calls change nothing.
    void appear();

    QSize sizeHint() const override;

    static constexpr QMargins kRoom{34, 26, 34, 42}; // transparent, around the card
    static constexpr int kSpacing = 12;
    static constexpr int kMarkSize = 28;
    static constexpr double kOrbSize = 20;
    static constexpr double kFromScale = 0.86;
    static constexpr double kFromBlur = 6;
    static constexpr double kGlowOpacity = 0.22;
    static constexpr double kGlowRadius = 14;
    static constexpr double kGlowDown = 6;
    static constexpr double kShadowOpacity = 0.30;
    static constexpr double kShadowRadius = 8;
    static constexpr double kShadowDown = 4;

signals:
    void undoClicked();
    // The pointer entered (true) or left (false) the view.
    void hoverChanged(bool inside);

protected:
    void showEvent(QShowEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void buildCard();
    void placeParts();
    void showProgress(double progress);

    QString heard_;
    QString meant_;
    bool noted_;
    QWidget *body_;
    ui::OutsideShadow *shadow_;
    ui::SoftGlow *glow_;
    ToastCard *card_;
    ToastWords *words_ = nullptr;
    ui::AuraOrb *orb_ = nullptr;
    NotedRing *ring_ = nullptr;
    DarkPillButton *undo_ = nullptr;
    ui::ScaleFadeEffect *effect_;
    ui::MotionAnimation *appearing_;
    bool shown_ = false;
};

} // namespace ravlo::shell
