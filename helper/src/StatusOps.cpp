/*
 * Builds the reply to one request: a JSON snapshot of the speech model, its loading, the collected
 * utterances and the time left before the model is unloaded. A request takes a single copy of the
 * recogniser's status and hands it to the small builders, so the parts of one reply agree about
 * the model. The remaining figures are read live from the machine, the clock, the settings and the
 * tables. Nothing here changes the engine's state.
 */
#include "StatusOps.h"

#include "Clock.h"
#include "Dispatcher.h"
#include "EngineServices.h"
#include "MachineInfo.h"
#include "RecognizerHost.h"
#include "SettingsTable.h"
#include "TermTable.h"
#include "UtteranceTable.h"

#include <algorithm>

namespace ravlo::helper {
namespace {

nlohmann::json engineDetail(const RecognizerStatus &model, const MachineInfo::ProcessMemory &memory)
{
    return {{"loaded", model.resident},
            {"precision", StatusOps::kModelKey},
            {"load_time_s", model.lastLoadSeconds},
            {"peak_memory_gb", memory.peakGb},
            {"active_memory_gb", memory.residentGb}};
}

// Loading is tested before the error, so a load in progress is reported as running even if an
// error is also set. With neither, the job is idle and its start is 0.
nlohmann::json job(const RecognizerStatus &model)
{
    if (model.loading)
        return {{"kind", "load_model"},
                {"state", "running"},
                {"message", "Loading the speech model"},
                {"started", model.loadStartedAt}};
    if (model.loadError)
        return {{"kind", "load_model"},
                {"state", "failed"},
                {"message", *model.loadError},
                {"started", model.loadStartedAt}};
    return {{"state", "idle"}, {"message", ""}, {"started", 0}};
}

// The two pair figures overlap: the first counts distinct corrected pairs including those that are
// already terms, the second only pairs that are not terms. With 10 pairs of which 4 are terms they
// read 10 and 6. The second builds the full candidate list just to take its size.
nlohmann::json corpus(EngineServices &s)
{
    const CorpusFigures figures = s.utterances.figures();
    return {{"utterances", figures.utterances},
            {"minutes", figures.minutes},
            {"edited", figures.edited},
            {"labelled_pairs", s.terms.pairCount()},
            {"pending_labelling", static_cast<std::int64_t>(s.terms.candidates(1).size())}};
}

nlohmann::json lifecycle(const RecognizerStatus &model, bool onBattery, double restSeconds)
{
    nlohmann::json status{{"resident", model.resident},        {"loads", model.loads},
                          {"unloads", model.unloads},          {"last_load_seconds", model.lastLoadSeconds},
                          {"idle_seconds", model.idleSeconds}, {"on_battery", onBattery}};
    // The countdown is present only while a model is in memory. With a rest of 300 s and 120 s
    // idle it reads 180; at 310 s idle it is held at 0 rather than going negative.
    if (model.resident)
        status["unloads_in_seconds"] = std::max(0.0, restSeconds - model.idleSeconds);
    return status;
}

} // namespace

double StatusOps::restSeconds(EngineServices &s)
{
    return static_cast<double>(s.machine.onBattery() ? s.settings.idleSecondsOnBattery()
                                                     : s.settings.idleSecondsPluggedIn());
}

nlohmann::json StatusOps::status(EngineServices &s)
{
    const RecognizerStatus model = s.recognizer.status();
    // The power source is read once and used for both the rest time and the "on_battery" member,
    // so the countdown cannot contradict the flag beside it if the charger is plugged in
    // meanwhile.
    const bool onBattery = s.machine.onBattery();
    const double rest =
        static_cast<double>(onBattery ? s.settings.idleSecondsOnBattery() : s.settings.idleSecondsPluggedIn());
    // Readiness does not look at whether the model is resident, so a model unloaded after resting
    // still counts as ready. Uptime is a difference of steady readings, so `startedAt` has to come
    // from the same steady clock.
    nlohmann::json reply{{"ready", model.everLoaded && !model.loadError},
                         {"uptime_s", s.clock.steadySeconds() - s.startedAt},
                         {"engine", engineDetail(model, s.machine.processMemory())},
                         {"job", job(model)},
                         {"corpus", corpus(s)},
                         {"lifecycle", lifecycle(model, onBattery, rest)}};
    if (model.loadError)
        reply["load_error"] = *model.loadError;
    return reply;
}

void StatusOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    // The handler holds a reference, so the services must outlive every call the dispatcher can
    // make to it.
    dispatcher.add("status", [&services](const Params &) { return status(services); });
}

} // namespace ravlo::helper
