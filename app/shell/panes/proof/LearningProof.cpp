/*
 * Folds engine replies into the proof's state: a readable series replaces the old one, while any
 * successful status reply replaces the check.
 */
#include "LearningProof.h"

namespace ravlo::shell {

void LearningProof::applyAccuracy(const EngineRequests::Reply<JSONValue::Object> &reply)
{
    if (!reply.ok())
        return;
    if (std::optional<WeeklySeries> series = readWeeks(reply.value()))
        weeks = std::move(*series);
}

void LearningProof::applyStatus(const EngineRequests::Reply<JSONValue::Object> &reply)
{
    if (reply.ok())
        checked = CheckedOnYourWords::fromReply(reply.value());
}

} // namespace ravlo::shell
