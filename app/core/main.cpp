// The `ravlo` command. For now it prepares the data folder, loads the user's settings and
// reports what it found; dictation itself is not part of this build yet.

#include "clock/Clock.h"
#include "core/Edition.h"
#include "core/Paths.h"
#include "core/Preferences.h"
#include "core/SettingsStore.h"
#include "core/SystemLog.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ravlo"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RAVLO_VERSION));
    ravlo::SystemLog::install();

    QTextStream out(stdout);
    const QString data = ravlo::Paths::dataFolder();
    if (!ravlo::Paths::ensurePrivateFolder(data)) {
        QTextStream(stderr) << "ravlo: cannot create the data folder " << data << "\n";
        return 1;
    }

    ravlo::Preferences preferences(ravlo::Paths::preferencesFile());
    ravlo::SettingsStore store(preferences, ravlo::Clock::system());
    const ravlo::Settings settings = store.load();

    out << ravlo::Edition::productName() << " " << QCoreApplication::applicationVersion() << "\n"
        << "data folder: " << data << "\n"
        << "preferences: " << preferences.filePath() << "\n"
        << "trigger: " << settings.trigger.rawValue() << ", insertion: " << ravlo::rawValue(settings.injection) << "\n"
        << "Dictation is not part of this build yet: the trigger keys, the microphone, the speech engine\n"
        << "and text insertion are still to come.\n";
    return 0;
}
