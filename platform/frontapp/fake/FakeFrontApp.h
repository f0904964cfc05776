#pragma once

#include "../FrontApp.h"

#include <QMutex>

namespace ravlo {

// A scripted front application for tests. Safe from any thread.
class FakeFrontApp final : public FrontApp {
    Q_OBJECT
public:
    using FrontApp::FrontApp;

    // The application current() answers (none: no active window). As the X11 backend, it
    // answers none for an application without identifier. Once activations are watched, it
    // reports activeWindowChanged() (on the calling thread) whenever the answer changes.
    void setCurrent(std::optional<FrontApplication> application);

    // The answer of activeWindowFrame() (none: no active window, or no answer in time).
    void setActiveWindowFrame(std::optional<ActiveWindowFrame> frame);
    // How often activeWindowFrame() was asked.
    int framesAsked() const;

    std::optional<FrontApplication> current() override;
    std::optional<ActiveWindowFrame> activeWindowFrame(std::chrono::milliseconds timeout = kFrameTimeout) override;
    bool watchActivations() override;

private:
    mutable QMutex mutex_;
    std::optional<ActiveWindowFrame> frame_;
    int framesAsked_ = 0;
    bool watching_ = false;
    std::optional<FrontApplication> current_;
};

} // namespace ravlo
