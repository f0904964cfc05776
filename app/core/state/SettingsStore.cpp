/*
 * Holds the newest unsaved record in pending_ until a single-shot timer, saveNow() or flush()
 * deals with it. Timed and immediate saves run the apply hook and then write, while flush() only
 * writes. A failed write leaves a record in pending_ for a later attempt.
 */
#include "SettingsStore.h"

#include "base/Log.h"
#include "base/Preferences.h"

#include "clock/Clock.h"

#include <utility>

namespace ravlo {

SettingsStore::SettingsStore(Preferences &preferences, Clock &clock)
    : preferences_(preferences), timer_(clock.createTimer(nullptr))
{
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &Timer::timeout, timer_.get(), [this] { savePending(); });
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setApplyHook(ApplyHook hook)
{
    applyHook_ = std::move(hook);
}

Settings SettingsStore::load() const
{
    const QJsonValue stored = preferences_.value(PreferenceKey::settings);
    if (stored.isUndefined())
        return Settings{};
    return Settings::fromJson(stored).value_or(Settings{});
}

void SettingsStore::changed(const Settings &settings)
{
    pending_ = settings;
    // Starting again restarts the delay: changes at 0, 100 and 200 ms lead to one save at 450 ms.
    timer_->start(saveDelay);
}

void SettingsStore::saveNow(const Settings &settings)
{
    timer_->stop();
    // Cleared before the write, because write() keeps a failed record only when pending_ is empty;
    // an older one left here would take its place.
    pending_.reset();
    apply(settings);
    write(settings);
}

void SettingsStore::flush()
{
    if (!pending_)
        return;
    timer_->stop();
    // No apply hook here: flush runs at shut-down, while the hot keys and the analytics client
    // it would push to are being torn down. Only the record itself must reach the disk.
    const Settings settings = *std::exchange(pending_, std::nullopt);
    write(settings);
}

Settings SettingsStore::resetToDefaults()
{
    const Settings defaults;
    saveNow(defaults);
    qCInfo(Log::app) << "settings reset to defaults";
    return defaults;
}

void SettingsStore::savePending()
{
    if (!pending_)
        return;
    // Taken out before the hook runs, so a change reported from inside the hook becomes a new
    // pending record and is not erased.
    const Settings settings = *std::exchange(pending_, std::nullopt);
    apply(settings);
    write(settings);
}

void SettingsStore::apply(const Settings &settings)
{
    if (applyHook_)
        applyHook_(settings);
}

void SettingsStore::write(const Settings &settings)
{
    if (preferences_.setValue(PreferenceKey::settings, settings.toJson())) {
        // The exchange returns the old flag, so the recovery is logged only on the first success
        // after a failure.
        if (std::exchange(failing_, false))
            qCInfo(Log::app) << "settings saved again";
        return;
    }
    // A record already waiting here arrived during this save and is newer, so it is kept.
    if (!pending_)
        pending_ = settings;
    if (!std::exchange(failing_, true))
        qCWarning(Log::app).noquote() << QStringLiteral(
                                             "settings not saved: the preferences file %1 cannot be written; "
                                             "they are kept and saved with the next change and at shut-down")
                                             .arg(preferences_.filePath());
}

} // namespace ravlo
