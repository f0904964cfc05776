/*
 * Takes a picture of the engine's learning state by waiting briefly, sending two requests one
 * after the other, and merging their replies with the toasts held in this process. The request
 * helpers are separate functions so that the report can repeat the dictionary request. Failed
 * requests turn into empty arrays, so the result has the same four keys either way.
 */
#include "JourneySnapshot.h"

#include "PlainJson.h"

#include "core/state/AppState.h"
#include "engine/protocol/EngineRequests.h"
#include "shell/toast/LearnedToastController.h"

#include <chrono>

namespace ravlo::journeys {

namespace {

using namespace std::chrono_literals;

constexpr auto kSettle = 300ms;
constexpr double kSnapshotTimeoutS = 120;

// The member `key` of a reply as plain JSON; an empty array when the request failed or the
// reply lacks it.
QJsonValue memberOf(const EngineRequests::Reply<JSONValue::Object> &reply, const QString &key)
{
    if (!reply)
        return QJsonArray();
    // A member that is present but null passes through as JSON null; only an absent one becomes an
    // empty array.
    const auto member = reply.value().find(key);
    if (member == reply.value().end())
        return QJsonArray();
    return plain(member->second);
}

QJsonObject snapshotOf(const QString &name, const EngineRequests::Reply<JSONValue::Object> &dictionary,
                       const EngineRequests::Reply<JSONValue::Object> &candidates)
{
    return QJsonObject{
        {QStringLiteral("name"), name},
        {QStringLiteral("terms"), memberOf(dictionary, QStringLiteral("terms"))},
        {QStringLiteral("noted"), memberOf(candidates, QStringLiteral("candidates"))},
        {QStringLiteral("toasts"), journeyToasts()},
    };
}

} // namespace

QFuture<EngineRequests::Reply<JSONValue::Object>> dictionaryRequest(AppState &state)
{
    return state.requests().request(QStringLiteral("dictionary"), {}, kSnapshotTimeoutS);
}

QFuture<EngineRequests::Reply<JSONValue::Object>> candidatesRequest(AppState &state)
{
    return state.requests().request(QStringLiteral("term_candidates"), {{QStringLiteral("minimum"), 1}},
                                    kSnapshotTimeoutS);
}

// The name is taken by value because it is used after several suspensions, when a caller's
// temporary could be gone.
Task<QJsonObject> snapshot(AppState &state, Clock &clock, QObject *context, QString name)
{
    co_await pause(clock, context, kSettle);
    const EngineRequests::Reply<JSONValue::Object> dictionary = co_await awaited(dictionaryRequest(state), context);
    // Sent only after the dictionary reply is in, so two time-outs add up: 0.3 + 120 + 120 s,
    // about four minutes.
    const EngineRequests::Reply<JSONValue::Object> candidates = co_await awaited(candidatesRequest(state), context);
    co_return snapshotOf(name, dictionary, candidates);
}

QJsonArray journeyToasts()
{
    QJsonArray toasts;
    for (const shell::LearnedToastController::Shown &shown : shell::LearnedToastController::shown()) {
        // The duration is converted to double to keep fractions of a second: 1500 ms after the
        // epoch gives 1.5.
        toasts.append(QJsonObject{
            {QStringLiteral("heard"), shown.heard},
            {QStringLiteral("meant"), shown.meant},
            {QStringLiteral("noted"), shown.noted},
            {QStringLiteral("t"), std::chrono::duration<double>(shown.at.time_since_epoch()).count()},
        });
    }
    return toasts;
}

} // namespace ravlo::journeys
