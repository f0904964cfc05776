#pragma once

#include "../SessionWatch.h"

namespace ravlo {

// A session watch the test sets; each setter signals when it changes its value.
class FakeSessionWatch final : public SessionWatch {
    Q_OBJECT
public:
    using SessionWatch::SessionWatch;

    bool screensAwake() const override { return screensAwake_; }
    bool sessionActive() const override { return sessionActive_; }

    void setScreensAwake(bool awake);
    void setSessionActive(bool active);
    // Emit woke() and workspaceChanged(), as the system would.
    void wake() { emit woke(); }
    void changeWorkspace() { emit workspaceChanged(); }

private:
    bool screensAwake_ = true;
    bool sessionActive_ = true;
};

} // namespace ravlo
