/*
 * Keeps no state of its own: the caller passes in everything, including whether the announcement
 * has already been shown.
 */
#include "Readiness.h"

namespace ravlo {

bool Readiness::isDue(const StrellState &state, bool onboarded, const Permissions &permissions,
                      const std::optional<EngineStatus> &status, bool alreadyAnnounced)
{
    // The status is tested for presence before its ready field is read, since an empty optional
    // must not be dereferenced.
    return state.isAtRest() && onboarded && permissions.microphone && permissions.accessibility && status &&
           status->ready && !alreadyAnnounced;
}

bool Readiness::modelLoading(const EngineStatus &status)
{
    return !status.ready && status.job.kind == QLatin1String("load_model") && status.job.state == QLatin1String("running");
}

QString Readiness::message(const Trigger &trigger)
{
    QString action = trigger.action();
    // An empty phrase has no first character to change.
    if (!action.isEmpty())
        action[0] = action[0].toLower();
    return QStringLiteral("Ready, ") + action + QStringLiteral(" to dictate");
}

} // namespace ravlo
