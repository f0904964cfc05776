/*
 * Guards two remembered values with one mutex, held just for a single read or write.
 */
#include "LiveMemory.h"

namespace ravlo::helper {

void LiveMemory::noteVoiceCommands(bool on)
{
    const std::lock_guard lock(mutex_);
    voiceCommands_ = on;
}

bool LiveMemory::voiceCommands() const
{
    const std::lock_guard lock(mutex_);
    return voiceCommands_;
}

void LiveMemory::notePreview(const std::string &shown)
{
    const std::lock_guard lock(mutex_);
    lastPreview_ = shown;
}

std::string LiveMemory::lastPreview() const
{
    // Returns a copy made under the lock, so a later `notePreview` cannot change the text a caller
    // is using.
    const std::lock_guard lock(mutex_);
    return lastPreview_;
}

void LiveMemory::forgetPreview()
{
    const std::lock_guard lock(mutex_);
    lastPreview_.clear();
}

} // namespace ravlo::helper
