// The `ravlo` command: starts the speech engine, watches the trigger key and dictates into the
// focused field of the application in front, until it is told to stop (Ctrl+C, SIGTERM, the
// tray panel's quit). A copy started while another runs hands over to it and ends:
// `ravlo --open=<name>` asks the running copy to open the window <name> ("settings",
// "history", "learned"), as the desktop entry's actions do.

#include "Application.h"
#include "QuitSignals.h"

#include "core/base/Edition.h"
#include "core/base/Log.h"
#include "core/base/Paths.h"
#include "core/base/SystemLog.h"
#include "engine/models/GraniteSmokeTest.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

int main(int argc, char **argv)
{
    // "--rv-transcribe FILE...": transcribes the files and ends the process here.
    ravlo::GraniteSmokeTest::runIfAsked(argc, argv);

    QTextStream err(stderr);
    if (qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) {
        err << "RAVLO cannot start: it needs an X11 desktop (DISPLAY is not set)." << Qt::endl;
        return 1;
    }
    QGuiApplication::setDesktopSettingsAware(false);
    QApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("ravlo"));
    QGuiApplication::setApplicationVersion(QStringLiteral(RAVLO_VERSION));
    QGuiApplication::setQuitOnLastWindowClosed(false);
    ravlo::SystemLog::install();
    if (const std::optional<QString> problem = ravlo::quitOnSignals(application)) {
        err << "RAVLO cannot start: " << *problem << "." << Qt::endl;
        return 1;
    }

    const QString data = ravlo::Paths::dataFolder();
    if (!ravlo::Paths::ensurePrivateFolder(data)) {
        err << "RAVLO cannot create its data folder " << data << Qt::endl;
        return 1;
    }
    // What RAVLO keeps is its user's alone, also what was left readable by others before.
    for (const QString &folder : {data, ravlo::Paths::configFolder(), ravlo::Paths::cacheFolder()})
        for (const QString &path : ravlo::Paths::keepPrivate(folder))
            qCWarning(ravlo::Log::app()).noquote() << path << "could be read by other users and is private again";

    QTextStream out(stdout);
    out << ravlo::Edition::productName() << " " << QCoreApplication::applicationVersion() << ", data in " << data
        << Qt::endl;

    int code = 0;
    {
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        ravlo::Application app(out, arguments);
        // From the running event loop, so that a copy that ends itself at once can quit it.
        QTimer::singleShot(0, &app, [&app] { app.launch(); });
        code = application.exec();
        // The application's quit has shut the state down; an event loop ended otherwise has not.
        app.shutdown();
    }
    return code;
}
