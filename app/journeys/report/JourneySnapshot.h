#pragma once

#include "engine/protocol/EngineRequests.h"
#include "journeys/Task.h"

#include <QFuture>

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

class QObject;

namespace ravlo {
class AppState;
class Clock;
} // namespace ravlo

namespace ravlo::journeys {

// What the engine has learned and which learned-word toasts appeared, at a named moment of a
// journey. After a pause of 300 ms (the engine's last learning settles) it asks the engine for
// its "dictionary" and its "term_candidates" with {"minimum": 1}, each with a 120 s limit, and
// answers an object of four keys:
// - "name": `name`;
// - "terms": the "terms" of the dictionary reply, as plain JSON;
// - "noted": the "candidates" of the candidates reply, as plain JSON;
// - "toasts": journeyToasts().
// A request that fails (no engine, a time-out, an error reply) or a member that is missing
// gives an empty array. Notes nothing. GUI thread only; the arguments must outlive the task.
Task<QJsonObject> snapshot(AppState &state, Clock &clock, QObject *context, QString name);

// The engine's "dictionary" (no parameters) and "term_candidates" ({"minimum": 1}), each
// with a 120 s limit: the report asks for the dictionary again at its end.
QFuture<EngineRequests::Reply<JSONValue::Object>> dictionaryRequest(AppState &state);
QFuture<EngineRequests::Reply<JSONValue::Object>> candidatesRequest(AppState &state);

// The learned-word toasts shown in this process in journey mode, oldest first: objects with
// "heard", "meant", "noted" (the toast said the word was noted rather than learned) and "t"
// (when it was shown, seconds since 1970).
QJsonArray journeyToasts();

} // namespace ravlo::journeys
