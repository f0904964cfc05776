/*
 * Holds the launched engine's pid and handover behind one mutex; readers get copies, so a handover
 * already fetched stays alive after setPid() replaces it.
 */
#include "EngineIdentity.h"

namespace ravlo {

EngineIdentity &EngineIdentity::shared()
{
    static EngineIdentity identity;
    return identity;
}

std::optional<pid_t> EngineIdentity::pid() const
{
    const std::lock_guard guard(lock_);
    return pid_;
}

std::shared_ptr<const EngineHandover> EngineIdentity::handover() const
{
    const std::lock_guard guard(lock_);
    return handover_;
}

void EngineIdentity::setPid(std::optional<pid_t> pid, std::shared_ptr<const EngineHandover> handover)
{
    // One lock covers both assignments, yet a pid() call followed by handover() can still span an
    // update.
    const std::lock_guard guard(lock_);
    pid_ = pid;
    handover_ = std::move(handover);
}

} // namespace ravlo
