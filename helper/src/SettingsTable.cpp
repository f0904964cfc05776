/*
 * Stores settings as text rows by key and converts them on the way out. Reads go through `value`,
 * and numbers through `integer`, which puts the caller's default in place of a missing or
 * unreadable row; writes go through `setValue`, which replaces the old row without checking the
 * value. Both directions run under the database's lock.
 */
#include "SettingsTable.h"

#include "Database.h"
#include "Statement.h"

#include <charconv>

namespace ravlo::helper {

std::optional<std::string> SettingsTable::value(const std::string &key)
{
    auto lock = db_.lock();
    Statement s(db_, "SELECT value FROM settings WHERE key = ?1");
    s.bind(1, key);
    if (!s.step())
        return std::nullopt;
    return s.text(0);
}

void SettingsTable::setValue(const std::string &key, const std::string &value)
{
    auto lock = db_.lock();
    Statement(db_, "INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)").bind(1, key).bind(2, value).run();
}

std::int64_t SettingsTable::integer(const std::string &key, std::int64_t fallback)
{
    const auto text = value(key);
    if (!text)
        return fallback;
    std::int64_t result = 0;
    // The whole text has to be a number: "300" gives 300, while "300s", " 300" and a value too
    // large for 64 bits give the fallback.
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), result);
    return error == std::errc() && end == text->data() + text->size() ? result : fallback;
}

std::int64_t SettingsTable::idleSecondsPluggedIn()
{
    return integer("idle_seconds_plugged_in", kDefaultIdleSeconds);
}

std::int64_t SettingsTable::idleSecondsOnBattery()
{
    return integer("idle_seconds_on_battery", kDefaultIdleSeconds);
}

void SettingsTable::setIdleSeconds(std::int64_t pluggedIn, std::int64_t onBattery)
{
    // Held over both writes so that no other holder of the lock gets in between them. `setValue`
    // takes it again, so the lock must be one that the same thread can take twice.
    auto lock = db_.lock();
    setValue("idle_seconds_plugged_in", std::to_string(pluggedIn));
    setValue("idle_seconds_on_battery", std::to_string(onBattery));
}

bool SettingsTable::removeUnusedModels()
{
    return integer("remove_unused_models", 0) != 0;
}

void SettingsTable::setRemoveUnusedModels(bool remove)
{
    setValue("remove_unused_models", remove ? "1" : "0");
}

std::string SettingsTable::precisionSelection()
{
    return value("precision_selection").value_or("auto");
}

void SettingsTable::setPrecisionSelection(const std::string &selection)
{
    setValue("precision_selection", selection);
}

std::int64_t SettingsTable::retentionDays()
{
    // A stored period below a day (never written by "config_set") would remove every recording.
    const std::int64_t days = integer("retention_days", kDefaultRetentionDays);
    // A stored 0 reads as 90.
    return days >= 1 ? days : kDefaultRetentionDays;
}

void SettingsTable::setRetentionDays(std::int64_t days)
{
    setValue("retention_days", std::to_string(days));
}

} // namespace ravlo::helper
