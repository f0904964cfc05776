#pragma once

#include "HUDWindow.h"

#include <shell/panel/FloatingPanel.h>

#include <QPointer>

namespace ravlo::shell {

// The HUD's window: a FloatingPanel that lets every click and key through to the window below
// (Qt::WindowTransparentForInput), marked on X11 as a notification that stays above the other
// windows on every workspace and is in neither the taskbar nor the pager. It never becomes the
// active window. Its alpha is the window opacity. Without a compositing manager (nothing owns
// _NET_WM_CM_S<n>) translucent pixels would be drawn on black, so the panel masks itself to
// what its content draws (pixels at least half opaque); refreshShape() renews the mask after
// the content changed.
//
// It holds one content widget, which fills it. GUI thread only; top-level, so its owner deletes
// it.
class HUDPanel final : public FloatingPanel, public HUDWindow {
    Q_OBJECT
public:
    HUDPanel();
    ~HUDPanel() override;

    // Takes `content` as its child, filling the panel.
    void setContent(QWidget *content);
    QWidget *content() const { return content_; }
    // Whether the panel masks itself to its content (no compositing manager when it was made).
    bool masksToShapes() const { return masks_; }
    void refreshShape();

    bool isVisible() const override { return QWidget::isVisible(); }
    double alpha() const override { return windowOpacity(); }
    void setAlpha(double alpha) override { setWindowOpacity(alpha); }
    void orderFront() override;
    void orderOut() override;
    QRect frame() const override { return geometry(); }
    void setFrame(const QRect &frame) override;
    QSize fittingSize() override;
    quint64 windowId() const override { return quint64(internalWinId()); }
    void flush() override { flushWindowSystem(); }

    static constexpr QSize kInitialSize{320, 46};

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> content_;
    bool masks_ = false;
    bool inputPassed_ = false; // since the window was last mapped
};

} // namespace ravlo::shell
