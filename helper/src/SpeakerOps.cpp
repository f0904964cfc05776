/*
 * Registers two operations with fixed JSON replies; the handlers ignore their parameters and share
 * no state, so a reset changes no later status.
 */
#include "SpeakerOps.h"

#include "Dispatcher.h"

namespace ravlo::helper {

void SpeakerOps::registerInto(Dispatcher &dispatcher)
{
    dispatcher.add("speaker_status", [](const Params &) {
        return nlohmann::json{
            {"enabled", false}, {"enrolled", false}, {"active", false}, {"clips", 0}, {"required", 0}};
    });
    dispatcher.add("speaker_reset", [](const Params &) { return nlohmann::json::object(); });
}

} // namespace ravlo::helper
