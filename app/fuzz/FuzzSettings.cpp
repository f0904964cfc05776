// The preferences file as the application reads it at start: Preferences reads the file,
// SettingsStore::load reads the settings record from it with Settings::fromJson, and the first
// save writes the file again (moving a damaged one aside).
#include "FuzzSupport.h"

#include "base/Preferences.h"
#include "core/state/Settings.h"
#include "core/state/SettingsStore.h"

#include "clock/fake/ManualClock.h"

#include <QFileInfo>
#include <QJsonDocument>

namespace ravlo {
namespace {

using fuzz::check;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A record read from any document writes a document that reads back as the same record.
void roundTrip(const Settings &settings)
{
    const std::optional<Settings> again = Settings::fromJson(settings.toJson());
    check(again.has_value(), "a written settings document reads");
    check(*again == settings, "a written settings document reads back as the same record");
}

void readPreferences(const QByteArray &contents)
{
    const QString folder = fuzz::scratchFolder() + QStringLiteral("/config");
    QDir(folder).removeRecursively();
    check(QDir().mkpath(folder), "the scratch folder can be made");
    const QString path = folder + QStringLiteral("/preferences.json");
    fuzz::writeFile(path, contents);

    const QJsonDocument document = QJsonDocument::fromJson(contents);
    // What Preferences reads: a JSON object of at most its limit; anything else is damaged.
    const bool readable = document.isObject() && contents.size() <= Preferences::kMaxFileBytes;
    Settings loaded;
    {
        Preferences preferences(path);
        ManualClock clock;
        SettingsStore store(preferences, clock);
        loaded = store.load();
        roundTrip(loaded);
        const QJsonValue stored = preferences.value(PreferenceKey::settings);
        if (stored.isObject())
            check(Settings::fromJson(stored) == loaded, "the store loads the stored record");
        else
            check(loaded == Settings{}, "without a stored record the store loads the defaults");

        // The first save must lose nothing: a damaged file is kept beside the new one.
        store.saveNow(loaded);
        if (!readable)
            check(fileBytes(path + QStringLiteral(".damaged")) == contents, "a damaged file is kept as it was");
    }
    Preferences reread(path);
    check(Settings::fromJson(reread.value(PreferenceKey::settings)) == loaded, "the saved record reads back");
    if (readable) {
        for (const QString &key : document.object().keys()) {
            if (key != PreferenceKey::settings)
                check(reread.value(key) == document.object().value(key), "a save keeps every other preference");
        }
    }
}

} // namespace
} // namespace ravlo

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ravlo::fuzz::silenceLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace ravlo;
    const QByteArray contents = fuzz::bytes(data, size);
    // The bytes as a settings document of their own, so that the record's keys are found
    // without the preferences key around them.
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (const std::optional<Settings> settings = Settings::fromJson(document.object()))
        roundTrip(*settings);
    readPreferences(contents);
    return 0;
}
