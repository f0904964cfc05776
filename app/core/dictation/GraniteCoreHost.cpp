/*
 * Adapts the live recognizer interface to a GraniteCore by passing each call straight on, turning
 * the core's failures into HostFailure sentences and its texts into the host's own type.
 */
#include "GraniteCoreHost.h"

#include "engine/models/GraniteCore.h"

namespace ravlo {

Result<void, HostFailure> GraniteCoreHost::begin()
{
    if (const Result<void, GraniteCore::Failure> begun = core_.begin(); !begun)
        return HostFailure{begun.error().description()};
    return {};
}

void GraniteCoreHost::push(const std::vector<float> &samples)
{
    core_.push(samples);
}

Result<std::optional<RecognizerHost::Texts>, HostFailure> GraniteCoreHost::update(const std::vector<float> &adding)
{
    const Result<std::optional<GraniteCore::Texts>, GraniteCore::Failure> updated = core_.update(adding);
    if (!updated)
        return HostFailure{updated.error().description()};
    // An empty optional is a success with nothing new to tell. It is kept apart from a failure, on
    // which the typing loop would end.
    if (!updated.value())
        return std::optional<Texts>();
    return std::optional<Texts>(Texts{updated.value()->committed, updated.value()->tentative});
}

Result<QString, HostFailure> GraniteCoreHost::finish(const std::vector<float> &adding)
{
    const Result<QString, GraniteCore::Failure> finished = core_.finish(adding);
    if (!finished)
        return HostFailure{finished.error().description()};
    return finished.value();
}

void GraniteCoreHost::discard()
{
    core_.discard();
}

} // namespace ravlo
