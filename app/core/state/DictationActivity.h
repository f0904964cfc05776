#pragma once

#include <memory>

namespace ravlo {

class ActivityToken;
class ProcessActivity;
class StrellState;

// Holds the system's idle sleep off while a dictation needs the computer awake: from the
// first busy or error state until the machine is idle or shows an announcement again. The
// lock is begun at most once however often a busy state is assigned. GUI thread only.
class DictationActivity {
public:
    // The reason shown by the system's tools.
    static constexpr const char *kReason = "Dictating";

    // `activity` must outlive this object.
    explicit DictationActivity(ProcessActivity &activity);
    ~DictationActivity();

    // Called after every assignment of the state: ends the lock in idle and announcements,
    // begins it (when none is held) in every other state.
    void follow(const StrellState &state);

    bool isHeld() const { return token_ != nullptr; }

private:
    ProcessActivity &activity_;
    std::unique_ptr<ActivityToken> token_;
};

} // namespace ravlo
