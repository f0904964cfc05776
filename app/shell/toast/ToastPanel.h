#pragma once

#include <shell/panel/FloatingPanel.h>

#include <QPointer>

namespace ravlo::ui {
class MotionAnimation;
}

namespace ravlo::shell {

// The window of a floating toast (a FloatingPanel): frameless, transparent where its content
// draws nothing, on top of the other windows, and never active: it takes neither activation nor
// the keyboard focus when shown or clicked (its content has no focus either), so the keys keep
// going to the application the user types in. It shows tool tips although it is never the
// active window. It holds one content widget
// at a time, sized to that widget's size hint.
//
// appear() and disappear() fade the whole window in and out (its window opacity, ease out over
// 0.16 s on the interface clock); a window that has faded out is hidden. A disappear() overtaken
// by an appear() does not hide the window.
//
// GUI thread only; top-level, so its owner deletes it.
class ToastPanel : public FloatingPanel {
    Q_OBJECT
public:
    ToastPanel();
    ~ToastPanel() override;

    // Replaces the content (the previous one is hidden and deleted later, so a content widget
    // may replace itself from its own signal) and takes the new one's size.
    void setContent(QWidget *content);
    QWidget *content() const { return content_; }

    // Shows the window at opacity 0 without activating it, raises it and fades it in.
    void appear();
    // Fades the window out from where its opacity is now, then hides it. Nothing happens to a
    // hidden window.
    void disappear();
    bool isFading() const;

    // Where a toast of `size` goes on a screen whose usable area is `visible` (Qt's top-left
    // origin): centred across, its bottom edge kAboveBottom points above the area's bottom.
    static QPoint originOn(const QRect &visible, QSize size);
    static constexpr int kAboveBottom = 110; // points

private:
    void fadeTo(double opacity);

    QPointer<QWidget> content_;
    ui::MotionAnimation *fade_;
    bool hiding_ = false;
};

} // namespace ravlo::shell
