#pragma once

#include "Settings.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace ravlo {

class Clock;
class Preferences;
class Timer;

// Loads the settings record from the preferences and saves it, debounced: a change is saved
// once it has been followed by `saveDelay` of quiet on the clock, so a burst of changes (a
// slider, three quick toggles) writes the file once, with the newest record.
//
// A save first runs the apply hook (the state object pushes the trigger to the hot keys and
// the analytics consent there), then writes the record under PreferenceKey::settings. A write
// that fails (the preferences log why) keeps the record pending: it is written again with the
// next change and by flush() at shut-down, so a passing failure loses nothing. The store says
// once per run of failures that the settings are not saved yet.
//
// GUI thread only. The preferences and the clock must outlive the store.
class SettingsStore {
public:
    using ApplyHook = std::function<void(const Settings &)>;

    static constexpr std::chrono::milliseconds saveDelay{250};

    SettingsStore(Preferences &preferences, Clock &clock);
    ~SettingsStore();

    SettingsStore(const SettingsStore &) = delete;
    SettingsStore &operator=(const SettingsStore &) = delete;

    // Runs before every save but flush()'s, with the record about to be written.
    void setApplyHook(ApplyHook hook);

    // The stored record; the defaults when nothing is stored or the stored value is not a
    // JSON object (silently: what is wrong is put right on the next save). A stored object
    // with wrong fields keeps its good ones.
    Settings load() const;

    // Remembers `settings` as the newest record and (re)starts the save delay.
    void changed(const Settings &settings);

    // Applies and saves `settings` at once. It supersedes a pending debounced save, which is
    // cancelled: `settings` is the newest record.
    void saveNow(const Settings &settings);

    // Writes a pending save now (debounced, or one whose write failed) and cancels its timer;
    // does nothing when none is pending. For shut-down, so that a change made less than
    // `saveDelay` before quitting is not lost.
    void flush();

    // Whether a record waits to be written (its delay runs, or its last write failed).
    bool hasPendingSave() const { return pending_.has_value(); }

    // Saves the default record at once, logs "settings reset to defaults" in Log::app and
    // returns the record. The caller assigns it to its settings.
    Settings resetToDefaults();

private:
    void savePending();
    void apply(const Settings &settings);
    // Writes `settings`; on failure keeps it pending (unless a newer record is) and says so
    // once until a write succeeds again.
    void write(const Settings &settings);

    Preferences &preferences_;
    std::unique_ptr<Timer> timer_;
    std::optional<Settings> pending_;
    ApplyHook applyHook_;
    bool failing_ = false; // the last write failed and it has been said
};

} // namespace ravlo
