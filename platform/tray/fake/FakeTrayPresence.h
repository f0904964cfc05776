#pragma once

#include "../TrayPresence.h"

namespace ravlo {

// A tray presence that tests script. It starts as `start` says: settled with a host (the
// desktop most users have, and what an application run on the fake sees), settled without
// one, or still looking (not settled, no host). setHostAvailable() is the desktop's answer
// from then on: it settles the presence and signals as the contract says. GUI thread only.
class FakeTrayPresence final : public TrayPresence {
    Q_OBJECT
public:
    enum class Start { WithHost, WithoutHost, Looking };

    explicit FakeTrayPresence(Start start = Start::WithHost, QObject *parent = nullptr);

    void setHostAvailable(bool available);

    bool hostAvailable() const override { return available_; }
    bool settled() const override { return settled_; }

private:
    bool available_ = false;
    bool settled_ = false;
};

} // namespace ravlo
