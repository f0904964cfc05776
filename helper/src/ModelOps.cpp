/*
 * Answers the model and settings requests by combining the recogniser, the settings table, the
 * storage clean-up and the machine's figures. registerInto binds each request name to a handler
 * that keeps a reference to the shared services, so these must outlive the handlers. precision and
 * configSet check their parameters before they write a setting, so a refused request leaves the
 * settings as they were.
 */
#include "ModelOps.h"

#include "Dispatcher.h"
#include "EngineServices.h"
#include "Log.h"
#include "MachineInfo.h"
#include "RecognizerHost.h"
#include "RequestError.h"
#include "SettingsTable.h"
#include "SphinxDecoder.h"
#include "StatusOps.h"
#include "StorageOps.h"

#include <optional>

namespace ravlo::helper {
namespace {

nlohmann::json warmUp(EngineServices &s)
{
    try {
        // Starts a load when the model rests, and blocks this request until the load ends or 60
        // seconds pass.
        s.recognizer.waitUntilLoaded(ModelOps::kWarmUpSeconds);
    } catch (const std::runtime_error &error) {
        // A failed load and a timeout both arrive as runtime_error; the text is passed on as the
        // request's error.
        throw RequestError(error.what());
    }
    return {{"resident", true}};
}

nlohmann::json releaseModel(EngineServices &s)
{
    // Waits for a running load or decode to end first, so the answer may take a while. False means
    // that there was no model to unload.
    const bool released = s.recognizer.release();
    if (released)
        Log::info("release model on request");
    return {{"released", released}};
}

nlohmann::json machine(const MachineInfo &info)
{
    const MachineInfo::Memory memory = info.memory();
    nlohmann::json m{{"chip", info.chip().value_or("This computer")}, {"training_budget_gb", 0.0}};
    // A figure that could not be read leaves its key out of the reply, so readers must expect it
    // to be absent.
    if (memory.totalGb)
        m["total_ram_gb"] = *memory.totalGb;
    if (memory.availableGb)
        m["available_ram_gb"] = *memory.availableGb;
    return m;
}

nlohmann::json modelOption(EngineServices &s)
{
    const double weightsGb = StorageOps::gigabytes(SphinxDecoder::modelBytes(s.modelFolder));
    const RecognizerStatus model = s.recognizer.status();
    // The memory the load took, once measured; the size on disk until then.
    const double servingGb = model.everLoaded && model.modelGb > 0 ? model.modelGb : weightsGb;
    const auto available = s.machine.memory().availableGb;
    // Unknown available memory counts as fitting. With 0.4 GB needed, 2 GB available gives
    // "fits_serving" true and 0.3 GB gives false. A size on disk of 0 marks the model as not
    // available.
    return {{"key", StatusOps::kModelKey},
            {"label", "US English"},
            {"detail", "Acoustic model, language model and dictionary for US English, 16 kHz"},
            {"quality_note", "Learns your words from your corrections"},
            {"weights_gb", weightsGb},
            {"serving_peak_gb", servingGb},
            {"fits_serving", !available || servingGb <= *available},
            {"recommended", true},
            {"included", true},
            {"available", weightsGb > 0}};
}

std::optional<std::string> selectionOf(const Params &p)
{
    // An absent or null selection yields nothing, and precision then leaves the stored choice
    // alone.
    const auto selection = p.optionalText("selection", 64);
    if (selection && *selection != "auto" && *selection != StatusOps::kModelKey)
        throw RequestError("\"params.selection\" must be \"auto\" or \"" + std::string(StatusOps::kModelKey) + "\"");
    return selection;
}

} // namespace

nlohmann::json ModelOps::precision(EngineServices &s, const Params &p)
{
    // Stored before the reply is built, so "selection" below is read after the change.
    if (const auto selection = selectionOf(p))
        s.settings.setPrecisionSelection(*selection);
    return {{"machine", machine(s.machine)},
            {"options", nlohmann::json::array({modelOption(s)})},
            {"selection", s.settings.precisionSelection()},
            {"current", StatusOps::kModelKey},
            {"shipped", StatusOps::kModelKey}};
}

nlohmann::json ModelOps::configSet(EngineServices &s, const Params &p)
{
    // Passing the path down makes nested errors name the full member, such as
    // "params.config.storage.retention_days".
    const Params config(p.object("config"), p.pathOf("config"));
    if (!config.has("lifecycle") && !config.has("storage") && !config.has("speaker"))
        throw RequestError("\"params.config\" must hold \"lifecycle\", \"storage\" or \"speaker\"");
    // Every part is checked before any is applied.
    std::optional<std::pair<std::int64_t, std::int64_t>> rest;
    if (config.has("lifecycle")) {
        // Both rest times are required once "lifecycle" is present, each from 1 to 604800 seconds
        // (7 * 24 * 3600).
        const Params lifecycle(config.object("lifecycle"), config.pathOf("lifecycle"));
        rest = {lifecycle.integer("idle_seconds_plugged_in", 1, kMaxRestSeconds),
                lifecycle.integer("idle_seconds_on_battery", 1, kMaxRestSeconds)};
    }
    std::optional<bool> removeUnused;
    std::optional<std::int64_t> retentionDays;
    if (config.has("storage")) {
        const Params storage(config.object("storage"), config.pathOf("storage"));
        removeUnused = storage.optionalBoolean("remove_unused_models");
        retentionDays = storage.optionalInteger("retention_days", 1, SettingsTable::kNeverDays);
        // An empty "storage" object is refused, as is one that holds neither known member.
        if (!removeUnused && !retentionDays)
            throw RequestError("\"" + config.pathOf("storage") +
                               "\" must hold \"remove_unused_models\" or \"retention_days\"");
    }
    // "enabled" set to false passes and changes nothing; true refuses the whole request, including
    // valid parts beside it. This must stay above the first write below.
    if (config.has("speaker") && Params(config.object("speaker"), config.pathOf("speaker")).boolean("enabled"))
        throw RequestError("the voice check is not built into this engine");

    if (rest)
        s.settings.setIdleSeconds(rest->first, rest->second);
    if (removeUnused) {
        s.settings.setRemoveUnusedModels(*removeUnused);
        // Switching removal on cleans up at once; switching it off just stores the choice.
        if (*removeUnused)
            StorageOps::removeUnusedModels(s);
    }
    if (retentionDays) {
        // Stored before the removal call, which is given the services and not the new number of
        // days.
        s.settings.setRetentionDays(*retentionDays);
        StorageOps::removeExpiredRecordings(s);
    }
    return nlohmann::json::object();
}

void ModelOps::registerInto(Dispatcher &dispatcher, EngineServices &services)
{
    dispatcher.add("warm_up", [&services](const Params &) { return warmUp(services); });
    dispatcher.add("release_model", [&services](const Params &) { return releaseModel(services); });
    dispatcher.add("precision", [&services](const Params &p) { return precision(services, p); });
    dispatcher.add("config_set", [&services](const Params &p) { return configSet(services, p); });
}

} // namespace ravlo::helper
