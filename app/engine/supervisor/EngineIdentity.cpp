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

void EngineIdentity::setPid(std::optional<pid_t> pid)
{
    const std::lock_guard guard(lock_);
    pid_ = pid;
}

} // namespace ravlo
