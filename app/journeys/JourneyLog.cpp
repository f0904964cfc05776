/*
 * Stamps events with a name and a time and keeps them in memory, while the merge helper adds
 * measured figures to an event's fields beforehand.
 */
#include "JourneyLog.h"

#include "clock/Clock.h"

#include <chrono>

namespace ravlo::journeys {

void JourneyLog::note(const QString &name, QJsonObject fields)
{
    const auto sinceEpoch = clock_.wallNow().time_since_epoch();
    fields.insert(QStringLiteral("event"), name);
    // Fractions survive: 1,500 ms after the epoch gives 1.5.
    fields.insert(QStringLiteral("t"), std::chrono::duration<double>(sinceEpoch).count());
    events_.append(fields);
}

QJsonObject withMeasures(QJsonObject fields, const QJsonObject &measures)
{
    for (auto it = measures.begin(); it != measures.end(); ++it) {
        if (!fields.contains(it.key()))
            fields.insert(it.key(), it.value());
    }
    return fields;
}

} // namespace ravlo::journeys
