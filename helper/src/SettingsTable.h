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
class SettingsTable {
public:
    static constexpr std::int64_t kDefaultIdleSeconds = 300;

    explicit SettingsTable(Database &db) : db_(db) {}

    std::int64_t idleSecondsPluggedIn();
    std::int64_t idleSecondsOnBattery();
    void setIdleSeconds(std::int64_t pluggedIn, std::int64_t onBattery);
    bool removeUnusedModels();
    void setRemoveUnusedModels(bool remove);
    std::string precisionSelection();
    void setPrecisionSelection(const std::string &selection);

private:
    std::optional<std::string> value(const std::string &key);
    void setValue(const std::string &key, const std::string &value);
    std::int64_t integer(const std::string &key, std::int64_t fallback);

    Database &db_;
};

} // namespace ravlo::helper
