// The `ravlo` command: starts the speech engine, watches the trigger key and dictates into the
// focused field of the application in front, until it is told to stop (Ctrl+C, SIGTERM, the
// tray panel's quit). A copy started while another runs hands over to it and ends:
// `ravlo --open=<name>` asks the running copy to open the window <name> ("settings",
// "history", "learned"), as the desktop entry's actions do; `ravlo ravlo://auth-callback?...`,
// which the desktop starts when the browser sign-in comes back, hands the address to the
// running copy and ends. `ravlo --rv-journey FILE` runs a journey in the home that
// `--rv-home FOLDER` or RAVLO_HOME names; without one it writes JourneyMode::kRefusal to
// standard error and ends with status 2 before it reads or writes any file.

#include "Application.h"
#include "QuitSignals.h"

#include "base/Edition.h"
#include "base/JourneyMode.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/SystemLog.h"
#include "engine/models/GraniteSmokeTest.h"
#include "instance/SingleInstance.h"
#include "services/account/OAuth.h"

#include <QApplication>
#include <QTextStream>
#include <QTimer>

namespace {

constexpr int kJourneyRefused = 2;

// Whether `arguments` (without the program) ask for a journey without a home, which never runs
// against the user's real folders; the refusal is then written to standard error.
bool refusesJourney(const QStringList &arguments)
{
    using namespace ravlo;
    if (!JourneyMode::isOnFor(arguments) || JourneyMode::homeFor(arguments, qEnvironmentVariable("RAVLO_HOME")))
        return false;
    JourneyMode::writeError(QByteArray(JourneyMode::kRefusal));
    return true;
}

QStringList commandLine(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Whether the process was started for an address of the application's scheme alone, as the
// desktop entry's "Exec=ravlo %u" does for the browser sign-in's callback.
bool startedForCallback(int argc, char **argv)
{
    if (argc != 2)
        return false;
    const QByteArray prefix = QByteArray(ravlo::account::oauth::kScheme) + ':';
    return QByteArray(argv[1]).toLower().startsWith(prefix);
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything reads or writes a file, Qt included.
    if (refusesJourney(commandLine(argc, argv)))
        return kJourneyRefused;

    // Before anything is printed or logged, and without a display: the address belongs to the
    // running copy's sign-in, and this copy only carries it there.
    if (startedForCallback(argc, argv)) {
        QCoreApplication application(argc, argv);
        ravlo::handOverCallback(QString::fromLocal8Bit(argv[1]));
        return 0;
    }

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
    // Again on the arguments the application sees, without the options Qt took for itself:
    // "--rv-home -platform offscreen" names a home only on the command line as given.
    if (refusesJourney(QCoreApplication::arguments().mid(1)))
        return kJourneyRefused;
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
