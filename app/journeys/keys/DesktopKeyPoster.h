#pragma once

#include "KeyPoster.h"

#include "keys/UserKeyPoster.h"

#include <memory>

namespace ravlo::journeys {

// The journey's keys on this desktop, posted as the user's keys (UserKeyPoster): the hot-key
// manager and the program in front take them as typed on the keyboard. The keys layer
// translates the canonical codes (fn is right Ctrl). A key it cannot post (no X display, no
// XTEST) is skipped, with a warning in the log. block() sleeps the calling thread.
class DesktopKeyPoster final : public KeyPoster {
public:
    explicit DesktopKeyPoster(std::unique_ptr<UserKeyPoster> keys = createUserKeyPoster());

    void postModifier(Modifier modifier, bool down) override;
    void postKey(quint16 code, bool down) override;
    void block(std::chrono::milliseconds duration) override;

private:
    std::unique_ptr<UserKeyPoster> keys_;
};

} // namespace ravlo::journeys
