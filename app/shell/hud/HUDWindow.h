#pragma once

#include <QRect>
#include <QSize>

#include <memory>
#include <optional>

namespace ravlo::shell {

// The HUD's panel as its controller drives it: HUDPanel on the desktop, a fake in the
// controller's tests. GUI thread only.
class HUDWindow {
public:
    virtual ~HUDWindow() = default;

    // Ordered in: shown, fading or not.
    virtual bool isVisible() const = 0;
    // The window's opacity, 0 … 1.
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    // Shows the window in front of the others without activating it or taking the keyboard.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    // The frame in global coordinates (Qt's, top-left origin).
    virtual QRect frame() const = 0;
    // Moves and sizes the window and draws it at once.
    virtual void setFrame(const QRect &frame) = 0;
    // The size its content asks for now, after laying it out (0 × 0 without content).
    virtual QSize fittingSize() = 0;
    // The native window's id for the window server (0 when it has none yet).
    virtual quint64 windowId() const = 0;
    // Hands what the window system was told of the window so far to it (a toolkit may hold
    // its requests back), before the window server is asked about the window.
    virtual void flush() {}
};

// Where the controller's panels come from, and what it needs to know of the application
// around them. GUI thread only.
class HUDPanelFactory {
public:
    virtual ~HUDPanelFactory() = default;

    // A new panel, 320 × 46 at the origin, hidden, at alpha 1.
    virtual std::unique_ptr<HUDWindow> makePanel() = 0;
    // Whether the HUD's content keeps room for the live-preview bubble above the pill.
    virtual bool reservesTranscriptSpace() const = 0;
    // The frame of this application's own active window when this application is in front and
    // the window is visible (not a panel of the HUD); none otherwise.
    virtual std::optional<QRect> ownWindowFrame() const = 0;
};

} // namespace ravlo::shell
