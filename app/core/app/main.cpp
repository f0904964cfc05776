// The `ravlo` command: starts the speech engine, watches the trigger key and dictates into the
// focused field of the application in front, until it is told to stop (Ctrl+C, SIGTERM).

#include "QuitSignals.h"

#include "core/base/Edition.h"
#include "core/base/Log.h"
#include "core/base/Paths.h"
#include "core/base/SystemLog.h"
#include "core/base/Telemetry.h"
#include "core/dictation/DictationServices.h"
#include "core/keys/HotkeyManager.h"
#include "core/state/AppState.h"

#include "typing/corrections/CorrectionServices.h"

#include "access/Accessibility.h"
#include "activity/ProcessActivity.h"
#include "audio/Microphone.h"
#include "clipboard/Clipboard.h"
#include "clock/Clock.h"
#include "frontapp/FrontApp.h"
#include "keys/Keys.h"
#include "sound/SoundPlayer.h"
#include "tasks/Tasks.h"

#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>

#include <chrono>

namespace {

// Turns the desktop's accessibility bus on, which is what granting Accessibility is on Linux.
void enableAccessibilityBus()
{
    QProcess::startDetached(QStringLiteral("gsettings"),
                            {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
}

void openAccessibilitySettings()
{
    const QString settings = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (settings.isEmpty()) {
        qCWarning(ravlo::Log::app) << "No desktop settings application was found to turn accessibility on";
        return;
    }
    QProcess::startDetached(settings, {QStringLiteral("universal-access")});
}

// Says once in the terminal that dictation works (the engine is ready and the trigger key is
// watched), or why the key cannot be watched.
class TerminalReport : public QObject {
public:
    static constexpr std::chrono::seconds kEngineWait{30};

    TerminalReport(ravlo::AppState &state, QTextStream &out) : state_(state), out_(out)
    {
        connect(&state, &ravlo::AppState::statusChanged, this, &TerminalReport::check);
        connect(&state.hotkeys(), &ravlo::HotkeyManager::registrationProblemChanged, this, &TerminalReport::check);
        connect(&state, &ravlo::AppState::strellStateChanged, this, &TerminalReport::follow);
        // Loading the model takes seconds; an engine that has not answered in half a minute
        // has failed to start, and its log says why.
        QTimer::singleShot(kEngineWait, this, [this] {
            if (!state_.status())
                out_ << "The speech engine has not answered yet; its log is " << state_.supervisor().engineLogPath()
                     << Qt::endl;
        });
    }

private:
    void check()
    {
        ravlo::HotkeyManager &hotkeys = state_.hotkeys();
        if (!hotkeys.registrationProblem().isEmpty() && hotkeys.registrationProblem() != problem_) {
            problem_ = hotkeys.registrationProblem();
            out_ << "RAVLO cannot watch the trigger key: " << problem_ << Qt::endl;
        }
        const std::optional<ravlo::EngineStatus> &status = state_.status();
        if (status && status->loadError && *status->loadError != loadError_) {
            loadError_ = *status->loadError;
            out_ << "RAVLO cannot load its speech model: " << loadError_ << Qt::endl;
        }
        if (said_ || !status || !status->ready || !hotkeys.isArmed())
            return;
        said_ = true;
        QString action = hotkeys.trigger().action();
        if (!action.isEmpty())
            action[0] = action[0].toLower();
        out_ << "RAVLO is ready: " << action << " and speak; the words are typed where the cursor is. Ctrl+C quits."
             << Qt::endl;
    }

    // Errors and announcements go to the terminal too, since there is no panel yet.
    void follow()
    {
        const ravlo::StrellState &state = state_.strellState();
        if ((state.isAnnouncement() || state.is(ravlo::StrellState::Case::error)) && state.text() != shown_) {
            shown_ = state.text();
            out_ << shown_ << Qt::endl;
        } else if (!state.isAnnouncement() && !state.is(ravlo::StrellState::Case::error)) {
            shown_.clear();
        }
    }

    ravlo::AppState &state_;
    QTextStream &out_;
    bool said_ = false;
    QString problem_;
    QString loadError_;
    QString shown_;
};

} // namespace

int main(int argc, char **argv)
{
    QTextStream err(stderr);
    if (qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("offscreen")) {
        err << "RAVLO cannot start: it needs an X11 desktop (DISPLAY is not set)." << Qt::endl;
        return 1;
    }
    QGuiApplication::setDesktopSettingsAware(false);
    QGuiApplication application(argc, argv);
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

    QTextStream out(stdout);
    out << ravlo::Edition::productName() << " " << QCoreApplication::applicationVersion() << ", data in " << data
        << "; starting the speech engine..." << Qt::endl;

    // The layers outlive the state object and the services, which both use them.
    const std::unique_ptr<ravlo::Accessibility> accessibility = ravlo::createAccessibility();
    const std::unique_ptr<ravlo::Clipboard> clipboard = ravlo::createClipboard();
    const std::unique_ptr<ravlo::FrontApp> frontApp = ravlo::createFrontApp();

    ravlo::AppState::Components components;
    ravlo::Accessibility *bus = accessibility.get();
    components.permissions.accessibilityTrusted = [bus] { return bus->isTrusted(); };
    components.permissions.accessibilityRefused = [] { return false; };
    components.permissions.promptAccessibility = enableAccessibilityBus;
    components.permissions.openAccessibilitySettings = openAccessibilitySettings;

    int code = 0;
    {
        ravlo::AppState state(ravlo::Clock::system(), ravlo::Telemetry::logOnly(), std::move(components));
        ravlo::DictationServices services(state, {*accessibility, *clipboard, *frontApp, nullptr, nullptr});
        TerminalReport report(state, out);
        state.start();
        if (!state.permissionsGranted().accessibility)
            out << "The accessibility bus does not answer: text is typed by pasting, and the field around the "
                   "cursor is not read."
                << Qt::endl;
        code = application.exec();
        out << "RAVLO is stopping." << Qt::endl;
        state.shutdown();
        // The context reads of the services run on the pools; they end before the services do.
        ravlo::waitForPools();
    }
    return code;
}
