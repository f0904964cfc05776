/*
 * Passes the preview calls through to the LumoPreview it was given and keeps no state of its own;
 * a failed begin comes back as a HostFailure carrying the failure's description.
 */
#include "LumoPreviewHost.h"

#include "engine/models/LumoPreview.h"

namespace ravlo {

Result<void, HostFailure> LumoPreviewHost::begin()
{
    if (const Result<void, LumoPreview::Failure> begun = preview_.begin(); !begun)
        return HostFailure{begun.error().description()};
    return {};
}

void LumoPreviewHost::append(const std::vector<float> &samples, int sampleRate)
{
    preview_.append(samples, sampleRate);
}

QString LumoPreviewHost::transcript()
{
    return preview_.transcript();
}

QString LumoPreviewHost::end()
{
    return preview_.end();
}

} // namespace ravlo
