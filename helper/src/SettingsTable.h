#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ravlo::helper {

class Database;

// The engine's own settings, kept across restarts:
//   idle_seconds_plugged_in, idle_seconds_on_battery  rest times of the model (default 300 s)
//   remove_unused_models                               "1" or "0" (default "0")
//   precision_selection                                "auto" or an option key (default "auto")
//   retention_days                                     days a recording is kept (default 90;
//                                                      kNeverDays: kept until removed)
class SettingsTable {
public:
    static constexpr std::int64_t kDefaultIdleSeconds = 300;
    static constexpr std::int64_t kDefaultRetentionDays = 90;
    static constexpr std::int64_t kNeverDays = 3650; // and above: recordings are never removed for their age

    explicit SettingsTable(Database &db) : db_(db) {}

    std::int64_t idleSecondsPluggedIn();
    std::int64_t idleSecondsOnBattery();
    void setIdleSeconds(std::int64_t pluggedIn, std::int64_t onBattery);
    bool removeUnusedModels();
    void setRemoveUnusedModels(bool remove);
    std::string precisionSelection();
    void setPrecisionSelection(const std::string &selection);
    std::int64_t retentionDays();
    void setRetentionDays(std::int64_t days);

private:
    std::optional<std::string> value(const std::string &key);
    void setValue(const std::string &key, const std::string &value);
    std::int64_t integer(const std::string &key, std::int64_t fallback);

    Database &db_;
};

} // namespace ravlo::helper
