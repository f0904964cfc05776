/*
 * Handles the application's reports by checking each request's parameters and passing the result
 * to a table. Every handler fills its values first and touches the store last, so a parameter that
 * is refused by an exception leaves nothing half recorded. Stored reports are stamped with the
 * engine's own wall clock, not a time from the request. Success is an empty object; failure
 * travels as a `RequestError`.
 */
#include "ReportOps.h"

#include "Clock.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "ReportTable.h"
#include "RequestError.h"
#include "UtteranceTable.h"

#include <algorithm>
#include <array>
#include <limits>

namespace ravlo::helper {
namespace {

// 2147483647, the upper bound for the counts taken from a request, although the fields themselves
// are 64 bits wide.
constexpr std::int64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

// Returns the value only if it equals an allowed word exactly, case included. Otherwise the error
// lists the choices, as in: "strategy" must be one of "automatic", "accessibility", "paste".
template <std::size_t N>
std::string oneOf(const Params &p, const std::string &key, const std::array<const char *, N> &allowed)
{
    const std::string value = p.text(key, 64);
    if (std::find_if(allowed.begin(), allowed.end(), [&](const char *a) { return value == a; }) == allowed.end()) {
        std::string list;
        for (const char *a : allowed)
            list += (list.empty() ? "\"" : ", \"") + std::string(a) + "\"";
        throw RequestError("\"" + p.pathOf(key) + "\" must be one of " + list);
    }
    return value;
}

// Zero passes and -0.5 is refused; used for durations, where a negative value has no meaning.
double nonNegative(const Params &p, const std::string &key)
{
    const double value = p.number(key);
    if (value < 0)
        throw RequestError("\"" + p.pathOf(key) + "\" must not be negative");
    return value;
}

nlohmann::json reportCapture(EngineServices &s, const Params &p)
{
    CaptureReport r;
    r.outcome = oneOf(p, "outcome", std::array{"transcribing", "discarded", "empty"});
    r.samples = p.integer("samples", 0, kMaxCount);
    r.seconds = nonNegative(p, "seconds");
    // Read without the sign check because levels in decibels are commonly below zero.
    r.peakDb = p.number("peak_db");
    r.speechSeconds = nonNegative(p, "speech_seconds");
    r.frames = p.integer("frames", 0, kMaxCount);
    r.detectedSpeech = p.boolean("detected_speech");
    r.reason = p.text("reason", 1000);
    s.reports.addCapture(r, s.clock.wallSeconds());
    return nlohmann::json::object();
}

nlohmann::json reportInsertion(EngineServices &s, const Params &p)
{
    InsertionReport r;
    r.inserted = p.boolean("inserted");
    r.characters = p.integer("characters", 0, kMaxCount);
    r.app = p.text("app", 1000);
    r.strategy = oneOf(p, "strategy", std::array{"automatic", "accessibility", "paste"});
    s.reports.addInsertion(r, s.clock.wallSeconds());
    return nlohmann::json::object();
}

nlohmann::json reportClientState(EngineServices &s, const Params &p)
{
    ClientState state;
    state.microphone = p.boolean("microphone");
    state.accessibility = p.boolean("accessibility");
    state.hotkeyArmed = p.boolean("hotkey_armed");
    state.trigger = p.text("trigger", 200);
    s.reports.setClientState(state, s.clock.wallSeconds());
    return nlohmann::json::object();
}

nlohmann::json recordUtterance(EngineServices &s, const Params &p)
{
    const std::string id = p.text("utterance_id", 128);
    // Nothing is added to the report tables here; the existing dictation is marked, and a false
    // answer becomes an error that quotes the id.
    if (!s.utterances.markInserted(id))
        throw RequestError("no kept dictation has the id " + RequestError::quoted(id));
    return nlohmann::json::object();
}

} // namespace

// The handlers keep a reference to `services`, so it must outlive every call the dispatcher makes
// to them.
void ReportOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("report_capture", [&services](const Params &p) { return reportCapture(services, p); });
    dispatcher.add("report_insertion", [&services](const Params &p) { return reportInsertion(services, p); });
    dispatcher.add("report_client_state", [&services](const Params &p) { return reportClientState(services, p); });
    dispatcher.add("record_utterance", [&services](const Params &p) { return recordUtterance(services, p); });
}

} // namespace ravlo::helper
