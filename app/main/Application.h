#pragma once

#include "AppDelegate.h"

#include <QObject>

#include <memory>

class QTextStream;

namespace ravlo {

class Accessibility;
class AppState;
class Clipboard;
class DictationController;
class DictationEngine;
class RecordingRetry;
class DictationServices;
class GraniteCoreHost;
class LivePreviewDriver;
class LiveStage;
class LiveTypingDriver;
class Launcher;
class LumoPreviewHost;
class FrontApp;
class Screens;
class SessionWatch;
class Preferences;
class TerminalReport;
class TrayPresence;
namespace analytics {
class PostHog;
}
namespace account {
class AccountGate;
class SupabaseSession;
class WebAuthPresenter;
} // namespace account
namespace updates {
class Updater;
}
namespace journeys {
class JourneyRunner;
class KeyPoster;
} // namespace journeys
namespace shell {
class AppCommands;
class HUDBridge;
class LearnedToastController;
class MenuBarPanel;
class Scenes;
class TrayIcon;
class VocabularyHistoryActions;
class VocabularyWords;
} // namespace shell

// The composition root of the application: builds the Linux layers, the state object, the
// dictation services, the live stage (the live preview, or live typing when the in-process
// recognizer has a model) and the dictation controller on them, the learned-word toast and the
// terminal report, and makes every connection between them (core/dictation/DictationWiring.h
// for the dictation core's own, Wiring.h for the rest). The launch is the delegate's
// (AppDelegate), which calls back into this object, its shell, at the launch's steps: the HUD's
// bridge (and through it the HUD), the tray icon with its panel and the windows they open, the
// state's start, the setup's and the home window's content, the quit and the shutdown. It needs a QApplication (the
// toast and the HUD are widgets). main() makes one, calls launch() from the running event loop, and the application's
// quit shuts the state down. GUI thread only; `out` must outlive it.
class Application : public QObject, private AppDelegate::Shell {
public:
    // `arguments`: the process's arguments without the program.
    Application(QTextStream &out, QStringList arguments);
    ~Application() override;

    // The delegate's launch (AppDelegate::launch()).
    void launch();
    // Shuts the state down in order and waits for the detached work still running, which uses
    // the layers and the services; once, whoever calls it first (the application's quit, or
    // main() after the event loop).
    void shutdown() override;

private:
    // The delegate's shell.
    void makeUpdater() override;
    void makeHud() override;
    void makeTray(std::function<QList<QAction *>(QObject *parent)> menuItems) override;
    void startState() override;
    std::unique_ptr<QWidget> makeSetupContent(std::function<void()> done) override;
    std::unique_ptr<QWidget> makeHomeWindow() override;
    void quit() override;
    void runJourney(const QString &spec) override;

    // The launch's analytics: the client configured under the saved consent, the crash watch,
    // the properties of every event and "app_launched".
    void startAnalytics();
    void configureAnalytics(bool consent);

    QTextStream &out_;
    // The layers outlive the state object and the services, which both use them.
    std::unique_ptr<Accessibility> accessibility_;
    std::unique_ptr<Clipboard> clipboard_;
    std::unique_ptr<FrontApp> frontApp_;
    std::unique_ptr<SessionWatch> session_;
    std::unique_ptr<Screens> screens_;
    std::unique_ptr<Launcher> launcher_;
    // The browser step of the sign-in, which hears the callbacks later copies hand over.
    std::unique_ptr<account::WebAuthPresenter> webAuth_;
    // The preferences file, and the analytics client that the state object and everything it
    // builds record their events through; both outlive the state object.
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<analytics::PostHog> analytics_;
    // The account-service client, when this build names an account service, and the account
    // model on it, which the state object owns (null without a service).
    std::unique_ptr<account::SupabaseSession> accountSession_;
    account::AccountGate *gate_ = nullptr;
    std::unique_ptr<AppState> state_;
    // Owned by the services (as their toast); wired to the vocabulary here.
    shell::LearnedToastController *toast_ = nullptr;
    std::unique_ptr<DictationServices> services_;
    std::unique_ptr<DictationEngine> engine_;
    // What runs while the user speaks, on the state's two in-process model hosts.
    std::unique_ptr<LumoPreviewHost> previewHost_;
    std::unique_ptr<GraniteCoreHost> recognizerHost_;
    std::unique_ptr<LivePreviewDriver> preview_;
    std::unique_ptr<LiveTypingDriver> typing_; // null: this build has no recognizer model
    std::unique_ptr<LiveStage> live_;
    std::unique_ptr<DictationController> dictation_;
    // History's "Retry" of a recording the engine did not transcribe.
    std::unique_ptr<RecordingRetry> recordingRetry_;
    std::unique_ptr<TerminalReport> report_;
    // The updater, from the launch on (Updater::shared() while it lives).
    std::unique_ptr<updates::Updater> updater_;
    // The HUD, from start() on.
    std::unique_ptr<shell::HUDBridge> hud_;
    // The windows by scene id, the commands they carry, the tray icon and its panel. The main
    // window's History page calls the history actions.
    std::unique_ptr<TrayPresence> trayPresence_;
    std::unique_ptr<shell::VocabularyHistoryActions> historyActions_;
    std::unique_ptr<shell::Scenes> scenes_;
    std::unique_ptr<shell::AppCommands> commands_;
    std::unique_ptr<shell::VocabularyWords> words_;
    std::unique_ptr<shell::MenuBarPanel> panel_;
    std::unique_ptr<shell::TrayIcon> tray_;
    // The journey of a journey run, and the keys it posts as the user's.
    std::unique_ptr<journeys::KeyPoster> journeyKeys_;
    std::unique_ptr<journeys::JourneyRunner> journeyRunner_;
    const bool journey_;
    bool started_ = false;
    bool shutDown_ = false;
    std::unique_ptr<AppDelegate> delegate_;
};

} // namespace ravlo
