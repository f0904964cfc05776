/*
 * Checks the fields of correction and history requests, then passes them on to the dictation
 * table, the learner and the recording folder. The dictation table comes first in both changing
 * requests, because it tells whether the id is known; an unknown id ends the request before
 * anything is learned or forgotten. Bad input and unknown ids are reported as `RequestError`.
 */
#include "LearningOps.h"

#include "Clock.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "Learner.h"
#include "RecordingFolder.h"
#include "RequestError.h"
#include "UtteranceTable.h"

#include <map>

namespace ravlo::helper {
namespace {

// Bounds the map built for one request; exactly 1000 words still pass.
constexpr std::size_t kMaxVerdicts = 1000;

std::map<std::string, bool> verdictsOf(const Params &p)
{
    const nlohmann::json &english = p.object("english");
    if (english.size() > kMaxVerdicts)
        throw RequestError("\"params.english\" holds more than " + std::to_string(kMaxVerdicts) + " words");
    std::map<std::string, bool> verdicts;
    for (const auto &[word, verdict] : english.items()) {
        // Tested before `get`, which would otherwise throw the JSON library's own exception
        // instead of a `RequestError`.
        if (!verdict.is_boolean())
            throw RequestError("\"params.english\" must map words to true or false");
        verdicts[word] = verdict.get<bool>();
    }
    return verdicts;
}

// Starts from an explicit array so that no pairs give [] rather than null.
nlohmann::json pairsJson(const std::vector<Learner::Pair> &pairs)
{
    nlohmann::json list = nlohmann::json::array();
    for (const auto &[heard, meant] : pairs)
        list.push_back({{"heard", heard}, {"meant", meant}});
    return list;
}

} // namespace

nlohmann::json LearningOps::recordEdit(EngineServices &s, const Params &p)
{
    const std::string id = p.text("utterance_id", 128);
    const std::string before = p.text("before", Params::kTextMaxBytes);
    const std::string after = p.text("after", Params::kTextMaxBytes);
    const std::string source = p.text("source", 32);
    if (source != "in_place" && source != "history")
        throw RequestError("\"params.source\" must be \"in_place\" or \"history\"");
    // Parsed before the correction is stored, so a malformed "english" leaves the dictation
    // unchanged.
    const std::map<std::string, bool> verdicts = verdictsOf(p);
    if (!s.utterances.recordEdit(id, before, after, source, s.clock.wallSeconds()))
        throw RequestError("no kept dictation has the id " + RequestError::quoted(id));
    // Learns from the texts of the request itself, not from the stored row, which the call above
    // has already been given to update.
    const Learner::Outcome outcome = s.learner.recordEdit(id, before, after, verdicts);
    return {{"learned", pairsJson(outcome.learned)}, {"noted", pairsJson(outcome.noted)}};
}

nlohmann::json LearningOps::recordDiscard(EngineServices &s, const Params &p)
{
    const std::string id = p.text("utterance_id", 128);
    // The row goes first and hands back the name of its recording, which could not be looked up
    // afterwards.
    const UtteranceTable::Removed removed = s.utterances.remove(id);
    if (!removed.found)
        throw RequestError("no kept dictation has the id " + RequestError::quoted(id));
    // Not every dictation has a recording.
    if (removed.audioFile)
        s.recordings.remove(*removed.audioFile);
    // Takes away the sightings this dictation gave, so they no longer support a pair; terms
    // already learned are not touched here.
    s.learner.forgetUtterance(id);
    return nlohmann::json::object();
}

nlohmann::json LearningOps::history(EngineServices &s)
{
    nlohmann::json entries = nlohmann::json::array();
    for (const Utterance &u : s.utterances.newest(kHistoryRows)) {
        nlohmann::json row{{"id", u.id},
                           {"created_at", u.createdAt},
                           {"text", u.text},
                           {"duration_s", u.durationS},
                           {"latency_s", u.latencyS},
                           {"edited", u.edited}};
        // The key is left out, not sent as null, when no application name was kept.
        if (u.appName)
            row["app_name"] = *u.appName;
        entries.push_back(std::move(row));
    }
    return {{"entries", std::move(entries)}};
}

// The handlers refer to `services` and do not own it, so it must outlive every call they receive.
void LearningOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("record_edit", [&services](const Params &p) { return recordEdit(services, p); });
    dispatcher.add("record_discard", [&services](const Params &p) { return recordDiscard(services, p); });
    dispatcher.add("history", [&services](const Params &) { return history(services); });
}

} // namespace ravlo::helper
