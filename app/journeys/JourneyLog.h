#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace ravlo {
class Clock;
}

namespace ravlo::journeys {

// The events of one journey run, in the order noted: what the report's "events" holds. Every
// part of a journey records through note(), which gives each event its name as "event" and the
// wall-clock time of the note as "t" (seconds since 1970, with fractions), over the caller's
// fields of the same names. GUI thread only.
class JourneyLog {
public:
    explicit JourneyLog(Clock &clock) : clock_(clock) {}

    void note(const QString &name, QJsonObject fields = {});
    const QJsonArray &events() const { return events_; }

private:
    Clock &clock_;
    QJsonArray events_;
};

// `fields` with `measures` merged in: a key present in both keeps the value of `fields`.
QJsonObject withMeasures(QJsonObject fields, const QJsonObject &measures);

} // namespace ravlo::journeys
