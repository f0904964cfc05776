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

    std::optional<FrontApplication> current() override;
    bool watchActivations() override;

private:
    QMutex mutex_;
    bool watching_ = false;
    std::optional<FrontApplication> current_;
};

} // namespace ravlo
