/*
 * Builds the running application, joins its parts and takes them apart again. The constructor
 * makes the platform layers, then the state, then the dictation parts that borrow from both; the
 * delegate, made last, drives the launch and calls back into this class for the updater, the HUD,
 * the tray, the state's start, the windows and the end. The parts hold one another by plain
 * reference or pointer, so the order of destruction matters as much as that of construction.
 * makeTray() must run before makeHomeWindow(), which uses what it makes, and shutdown() tears down
 * only what startState() has started.
 */
#include "Application.h"

#include "SchemeRegistration.h"
#include "TerminalReport.h"
#include "Wiring.h"

#include "base/BundleInfo.h"
#include "base/Edition.h"
#include "base/JourneyMode.h"
#include "base/Log.h"
#include "base/Paths.h"
#include "base/Preferences.h"
#include "core/dictation/DictationController.h"
#include "core/dictation/DictationServices.h"
#include "core/dictation/DictationWiring.h"
#include "core/dictation/GraniteCoreHost.h"
#include "core/dictation/LiveDrivers.h"
#include "core/dictation/LivePreviewDriver.h"
#include "core/dictation/LiveTypingDriver.h"
#include "core/dictation/LumoPreviewHost.h"
#include "core/dictation/RecordingRetry.h"
#include "core/state/AppState.h"
#include "journeys/JourneyRunner.h"
#include "journeys/keys/DesktopKeyPoster.h"
#include "services/account/AccountGate.h"
#include "services/account/AccountSettings.h"
#include "services/account/SupabaseSession.h"
#include "services/account/WebAuthPresenter.h"
#include "services/account/views/pane/AccountPane.h"
#include "services/account/views/signin/SignIn.h"
#include "services/analytics/PostHog.h"
#include "services/analytics/TelemetrySettings.h"
#include "services/crash/CrashWatch.h"
#include "services/updates/Updater.h"
#include "settings/setup/SetupView.h"
#include "settings/window/SettingsPages.h"
#include "settings/window/SettingsView.h"
#include "shell/acknowledgements/AcknowledgementsSource.h"
#include "shell/hud/HUDBridge.h"
#include "shell/hud/HUDController.h"
#include "shell/hud/StrellHUDPanels.h"
#include "shell/panes/history/HistoryActions.h"
#include "shell/toast/LearnedToastController.h"
#include "shell/tray/HomeWindow.h"
#include "shell/tray/MenuBarPanel.h"
#include "shell/tray/VocabularyWords.h"
#include "shell/trayicon/TrayIcon.h"
#include "shell/windows/AppCommands.h"
#include "shell/windows/BringForward.h"
#include "shell/windows/Scenes.h"
#include "typing/corrections/CorrectionSessionRegister.h"
#include "ui/motion/UiClock.h"
#include "ui/widgets/aura/LiveWhileVisible.h"

#include "access/Accessibility.h"
#include "activity/ProcessActivity.h"
#include "audio/Microphone.h"
#include "badge/TaskbarBadge.h"
#include "clipboard/Clipboard.h"
#include "clock/Clock.h"
#include "frontapp/FrontApp.h"
#include "instance/SingleInstance.h"
#include "keys/Keys.h"
#include "launcher/DesktopSettings.h"
#include "launcher/Launcher.h"
#include "screens/Screens.h"
#include "session/SessionWatch.h"
#include "sound/SoundPlayer.h"
#include "tasks/Tasks.h"
#include "tray/TrayPresence.h"
#include "wmhints/WindowManagerHints.h"

#include <QAction>
#include <QCoreApplication>
#include <QProcess>
#include <QTextStream>

namespace ravlo {

namespace {

// Turns the desktop's accessibility bus on, which is what granting Accessibility is on Linux.
void enableAccessibilityBus()
{
    // Started detached, so the interface does not wait for the tool. Its result is not read here;
    // whether the grant took effect shows when the state next asks bus.isTrusted().
    QProcess::startDetached(QStringLiteral("gsettings"),
                            {QStringLiteral("set"), QStringLiteral("org.gnome.desktop.interface"),
                             QStringLiteral("toolkit-accessibility"), QStringLiteral("true")});
}

// The learned-word toast, drawn and animated on the interface clock.
std::unique_ptr<shell::LearnedToastController> makeToast(Clock &clock, SessionWatch &session,
                                                         shell::LearnedToastController *&made)
{
    // The clock is installed before the toast is made, so that the toast finds it from its first
    // moment.
    ui::installUiClock(clock);
    auto toast = std::make_unique<shell::LearnedToastController>(clock, &session);
    // The toast itself moves into DictationServices, which owns it from then on. This plain
    // pointer lets Application wire it afterwards and is good only as long as services_ lives.
    made = toast.get();
    return toast;
}

// The state object on the loaders' layers, with the accessibility bus as its trust; the
// desktop's settings are opened at their accessibility panel through `launcher`.
// The account model on the session; a build that names no account service has no account to
// sign in to, and stays signed in (a plain AccountState), as the README says.
std::unique_ptr<AccountState> makeAccount(account::SupabaseSession *session, Preferences &preferences,
                                          Telemetry &telemetry, account::AccountGate *&gate)
{
    // A null session is an ordinary case, not an error. `gate` is then left untouched, and the
    // code that offers an account form, an account pane or an enterprise feed tests gate_ before
    // it does so.
    if (!session) {
        qCInfo(Log::app) << "this build names no account service: no sign-in is asked for";
        return std::make_unique<AccountState>();
    }
    auto made = std::make_unique<account::AccountGate>(
        account::AccountGate::Parts{*session, Clock::system(), preferences, telemetry});
    // The state will own the gate as its AccountState; the caller keeps this plain pointer for
    // what only an AccountGate offers.
    gate = made.get();
    return made;
}

// Gives null when the bundle's settings are incomplete, which makeAccount() turns into an account
// that needs no sign-in.
std::unique_ptr<account::SupabaseSession> makeAccountSession(account::WebAuthPresenter &presenter, Telemetry &telemetry)
{
    account::AccountSettings settings = account::AccountSettings::fromBundle();
    if (!settings.isConfigured())
        return nullptr;
    return std::make_unique<account::SupabaseSession>(std::move(settings), Clock::system(), presenter, telemetry);
}

// Gathers what AppState is built from. The preferences are borrowed and the account is moved in;
// the permission questions become callbacks, so the state gets the answer of the moment each time
// it asks. They hold `bus` and `launcher` by reference, so both must outlive the state.
AppState::Components stateComponents(Preferences &preferences, Accessibility &bus, Launcher &launcher,
                                     std::unique_ptr<AccountState> account)
{
    AppState::Components components;
    components.preferences = &preferences;
    components.account = std::move(account);
    // A journey arms the hot keys only when it drives them; the status tick asks this too.
    components.permissions.hotkeysWanted = [] { return !JourneyMode::isOn() || JourneyMode::listensToKeys(); };
    components.permissions.accessibilityTrusted = [&bus] { return bus.isTrusted(); };
    // No refusal is ever reported: a bus that is not trusted counts as a grant still missing, not
    // as one denied.
    components.permissions.accessibilityRefused = [] { return false; };
    components.permissions.promptAccessibility = enableAccessibilityBus;
    components.permissions.openAccessibilitySettings = [&launcher] {
        if (!DesktopSettings::open(launcher, DesktopSettings::Panel::accessibility))
            qCWarning(Log::app) << "No desktop settings application was found to turn accessibility on";
    };
    return components;
}

} // namespace

// Members are initialised in the order the class declares them, whatever the order of this list,
// so a new part must be declared after those it borrows from. Two parts may be null:
// accountSession_ when no account service is configured, and typing_ when the state does not
// transcribe in this build; LiveDrivers takes the null typing driver as it is. journey_ is worked
// out here because the body later moves `arguments` into the delegate.
Application::Application(QTextStream &out, QStringList arguments)
    : out_(out), accessibility_(createAccessibility()), clipboard_(createClipboard()), frontApp_(createFrontApp()),
      session_(createSessionWatch()), screens_(createScreens()), launcher_(createLauncher()),
      webAuth_(std::make_unique<account::WebAuthPresenter>(*launcher_)),
      preferences_(std::make_unique<Preferences>(Paths::preferencesFile())),
      analytics_(std::make_unique<analytics::PostHog>(
          analytics::PostHog::Parts{Clock::system(), *preferences_, analytics::PostHog::defaultSpoolPath()})),
      accountSession_(makeAccountSession(*webAuth_, *analytics_)),
      state_(std::make_unique<AppState>(
          Clock::system(), *analytics_,
          stateComponents(*preferences_, *accessibility_, *launcher_,
                          makeAccount(accountSession_.get(), *preferences_, *analytics_, gate_)))),
      services_(std::make_unique<DictationServices>(
          *state_, DictationServices::Layers{*accessibility_, *clipboard_, *frontApp_,
                                             std::make_unique<CorrectionSessionRegister>(*accessibility_, *frontApp_,
                                                                                         state_->clock()),
                                             makeToast(state_->clock(), *session_, toast_)})),
      engine_(std::make_unique<EngineRequestsLink>(state_->requests(), state_->supervisor(), state_->clock())),
      previewHost_(std::make_unique<LumoPreviewHost>(state_->lumo())),
      recognizerHost_(std::make_unique<GraniteCoreHost>(state_->granite())),
      preview_(
          std::make_unique<LivePreviewDriver>(*state_, state_->capture(), state_->clock(), *engine_, *previewHost_)),
      typing_(state_->transcribesInAppBuild()
                  ? std::make_unique<LiveTypingDriver>(*state_, state_->capture(), state_->clock(), *engine_,
                                                       *services_, *recognizerHost_)
                  : nullptr),
      live_(std::make_unique<LiveDrivers>(preview_.get(), typing_.get())),
      dictation_(std::make_unique<DictationController>(
          DictationParts{*state_, state_->clock(), state_->capture(), state_->hotkeys(), state_->sounds(),
                         state_->telemetry(), *engine_, *services_, *live_})),
      recordingRetry_(std::make_unique<RecordingRetry>(*state_, *engine_)),
      report_(std::make_unique<TerminalReport>(*state_, out)), journey_(AppDelegate::isJourneyMode(arguments))
{
    // The wiring waits for the body, when both ends of each connection exist. The destructor
    // undoes wireDictation() by hand, since the state outlives the dictation controller.
    wireDictation(*state_, *dictation_);
    wireCorrections(state_->hotkeys(), *services_);
    wireToast(*toast_, services_->vocabulary());
    // The toast goes to the screen the HUD's choice gives, from the same layers.
    toast_->setScreenSources(screens_.get(), accessibility_.get(), frontApp_.get());
    wireAnalytics(state_->supervisor(), state_->telemetry());
    // Follows later changes of consent; the value at launch is applied by startAnalytics().
    connect(state_.get(), &AppState::diagnosticsConsentChanged, this, &Application::configureAnalytics);
    // Only a build that transcribes in the application has this driver. An opened stream means the
    // model is in use, so the state is told that it is resident.
    if (typing_)
        connect(typing_.get(), &LiveTypingDriver::streamOpened, state_.get(),
                [state = state_.get()] { state->setAppModelResident(true); });

    trayPresence_ = createTrayPresence(state_->clock());
    // The windows brought forward anywhere in the application come to the user's workspace.
    std::unique_ptr<WindowManagerHints> hints = createWindowManagerHints();
    // The shell keeps a plain pointer while the delegate becomes the owner below. Moving the
    // unique_ptr does not move the object, so the pointer stays good until the delegate goes.
    shell::installWindowManagerHints(hints.get());
    std::unique_ptr<SingleInstance> instance = createSingleInstance(AppDelegate::openableWindows());
    // Connected before the move below, which leaves `instance` null. A callback that reaches this
    // copy through the instance goes on to the presenter waiting for the sign-in's answer.
    connect(instance.get(), &SingleInstance::callbackArrived, webAuth_.get(),
            &account::WebAuthPresenter::receiveCallback);
    // The instance, the badge and the hints pass to the delegate; the state, the screens and the
    // tray presence are only borrowed. The three empty functions at the end select the defaults:
    // the real install-location check, its alert, and standard error.
    delegate_ = std::make_unique<AppDelegate>(AppDelegate::Parts{*state_,
                                                                 state_->telemetry(),
                                                                 *screens_,
                                                                 *this,
                                                                 std::move(instance),
                                                                 *trayPresence_,
                                                                 createTaskbarBadge(),
                                                                 std::move(hints),
                                                                 std::move(arguments),
                                                                 {},
                                                                 {},
                                                                 {}});
}

Application::~Application()
{
    // In the reverse order of their making; the layers last.
    shell::installWindowManagerHints(nullptr);
    // First, because it borrows the state, the screens, the tray presence and this object. The
    // window hints it owns go with it, which is why the shell's pointer to them was withdrawn on
    // the line before.
    delegate_.reset();
    // The runner holds a reference to the key poster, so it goes before it.
    journeyRunner_.reset();
    journeyKeys_.reset();
    tray_.reset();
    panel_.reset();
    words_.reset();
    commands_.reset();
    scenes_.reset();
    historyActions_.reset();
    trayPresence_.reset();
    hud_.reset();
    updater_.reset();
    report_.reset();
    // The state lives on for several steps, so its ties to the controller are cut before the
    // controller is deleted.
    unwireDictation(*state_);
    recordingRetry_.reset();
    dictation_.reset();
    live_.reset();
    typing_.reset();
    preview_.reset();
    recognizerHost_.reset();
    previewHost_.reset();
    engine_.reset();
    services_.reset();
    state_.reset();
    // The gate was owned by the state and went with it. The session goes only now because the gate
    // used it, and the presenter after that because the session used it.
    gate_ = nullptr;
    accountSession_.reset();
    webAuth_.reset();
}

void Application::launch()
{
    delegate_->launch();
}

void Application::makeUpdater()
{
    // The launch makes the updater before it starts the state, so the connection below is in place
    // before the account can report a feed.
    updater_ = updates::Updater::makeShared(updates::Updater::Parts{
        state_->clock(), state_->preferences(), *launcher_, updates::UpdateSettings::fromInfo(BundleInfo::info()),
        Edition::current(), updates::Updater::currentVersion()});
    // Without a gate there is no account that could name a feed. The updater is also the
    // connection's context, so its plain pointer in the lambda is not used after the updater is
    // deleted.
    if (gate_)
        connect(gate_, &account::AccountGate::enterpriseFeedFound, updater_.get(),
                [updater = updater_.get()](const QUrl &url) { updater->useEnterpriseFeed(url); });
}

void Application::makeHud()
{
    Clock &clock = state_->clock();
    // Ownership is nested: the bridge owns the controller, and the controller owns the panels. The
    // state and the layers are borrowed, so the destructor drops hud_ before them.
    hud_ = std::make_unique<shell::HUDBridge>(
        *state_, clock,
        std::make_unique<shell::HUDController>(*state_, clock, *screens_,
                                               std::make_unique<shell::StrellHUDPanels>(*state_, session_.get()),
                                               accessibility_.get(), frontApp_.get()),
        *screens_, *session_);
}

// Launches the engine and arms the keys (AppState::start()), starts the crash watch, and says in
// the terminal when text can only be pasted.
void Application::startState()
{
    out_ << "Starting the speech engine..." << Qt::endl;
    // Set before the state starts, so that a quit which arrives during the start still gets the
    // full tear-down in shutdown().
    started_ = true;
    // The journeys run in a desktop of their own making, which they leave as they found it.
    if (!journey_)
        SchemeRegistration::start();
    // The state starts before the analytics and the terminal line below, since both read the
    // grants and should see them as the start left them.
    state_->start();
    startAnalytics();
    if (!state_->permissionsGranted().accessibility)
        out_ << "The accessibility bus does not answer: text is typed by pasting, and the field around the cursor is "
                "not read."
             << Qt::endl;
}

void Application::startAnalytics()
{
    const Settings &settings = state_->settings();
    // The key, the host and the consent come first, so that a crash report from the previous run
    // and the launch event are handled under the user's present choice.
    configureAnalytics(settings.shareDiagnostics);
    // A crash of the previous run is reported through this run's analytics; from here on a
    // crash leaves its breadcrumb.
    crash::CrashWatch::start(*analytics_);
    // Set before the capture below, so that the launch event already has this context. "first_run"
    // is the reverse of the finished-setup setting: a user who quits twice before finishing setup
    // is counted as a first run both times.
    analytics_->setContext({{QStringLiteral("precision"), QStringLiteral("int8/g64")},
                            {QStringLiteral("first_run"), !settings.hasCompletedOnboarding}});
    const Permissions &granted = state_->permissionsGranted();
    analytics_->capture(QStringLiteral("app_launched"), {{QStringLiteral("microphone"), granted.microphone},
                                                         {QStringLiteral("accessibility"), granted.accessibility},
                                                         {QStringLiteral("trigger"), settings.trigger.rawValue()}});
}

// The key and the address are looked up anew, so that a changed variable or preference counts.
void Application::configureAnalytics(bool consent)
{
    analytics_->configure(analytics::TelemetrySettings::apiKey(*preferences_),
                          analytics::TelemetrySettings::host(*preferences_), consent);
}

std::unique_ptr<QWidget> Application::makeSetupContent(std::function<void()> done)
{
    // The account step holds the sign-in form; a build without an account service never
    // reaches that step.
    settings::SetupView::AccountFormMaker makeForm;
    // Without a gate the maker stays an empty function. With one, the view calls it when it needs
    // the form, after this method has returned, so it captures pointers to the gate and the
    // preferences and nothing local.
    if (gate_)
        makeForm = [gate = gate_, preferences = preferences_.get()] {
            return std::make_unique<account::SignIn>(*gate, *preferences, account::SignIn::Options{.inSetup = true});
        };
    auto view = std::make_unique<settings::SetupView>(*state_, *launcher_, std::move(makeForm));
    ui::LiveWhileVisible::attach(view.get(), session_.get());
    // The view is both sender and context, so the connection ends with it. `done` comes from the
    // delegate and checks for itself whether the delegate still exists.
    connect(view.get(), &settings::SetupView::done, view.get(), [done = std::move(done)] { done(); });
    return view;
}

std::unique_ptr<QWidget> Application::makeHomeWindow()
{
    // Takes the same word list, clipboard and window opener as the tray panel, so both show the
    // same data and open the same windows.
    return std::make_unique<shell::HomeWindow>(*state_, *words_, *clipboard_, *screens_, scenes_->opener(),
                                               session_.get());
}

void Application::quit()
{
    // Only asks the event loop to end. The tear-down follows in shutdown(), which the delegate
    // calls when Qt announces the quit.
    QCoreApplication::quit();
}

// The journey runs once; the application quits when it is over, as at any other quit.
void Application::runJourney(const QString &spec)
{
    if (journeyRunner_)
        return;
    // Made before the runner, which keeps a reference to it.
    journeyKeys_ = std::make_unique<journeys::DesktopKeyPoster>();
    journeyRunner_ = std::make_unique<journeys::JourneyRunner>(
        journeys::JourneyRunner::Parts{*state_,
                                       state_->clock(),
                                       *frontApp_,
                                       *journeyKeys_,
                                       [services = services_.get()] { return services->readContext(); },
                                       [services = services_.get()] { return services->lastContextSource(); },
                                       {}});
    // The handler ignores the exception it is given, so a journey that fails quits the application
    // just as one that finishes does.
    journeys::start(journeyRunner_->run(spec), [this](std::exception_ptr) { quit(); });
}

// The windows, the icon in the system tray and the panel its click opens. The "settings" window
// holds the main window's frame on the state's pane.
void Application::makeTray(std::function<QList<QAction *>(QObject *parent)> menuItems)
{
    historyActions_ = std::make_unique<shell::VocabularyHistoryActions>(services_->vocabulary());
    // A retry asked for in the history goes straight to RecordingRetry, so the history pages need
    // not know the engine.
    connect(historyActions_.get(), &shell::HistoryActions::retryRequested, recordingRetry_.get(),
            &RecordingRetry::retry);
    scenes_ = std::make_unique<shell::Scenes>(*screens_);
    // The factory reads the members when it runs, not when it is registered, so the page gets the
    // updater and the opener as they are when the window's content is built.
    scenes_->registerScene(QStringLiteral("settings"), [this] {
        auto view = std::make_unique<settings::SettingsView>(settings::PageSources{
            *state_, services_->vocabulary(), *historyActions_, state_->clock(), *clipboard_, session_.get()});
        settings::registerSettingsPages(
            *view,
            settings::SettingsPageServices{*state_, *launcher_, state_->telemetry(), scenes_->opener(), *screens_,
                                           session_.get(), shell::AcknowledgementsSource::bundled(), updater_.get()});
        // The account pane needs a gate; in a build without an account service the settings have
        // no such pane.
        if (gate_)
            settings::registerAccountPane(*view, *gate_);
        return view;
    });
    commands_ = std::make_unique<shell::AppCommands>(*state_, *scenes_);
    words_ = std::make_unique<shell::VocabularyWords>(services_->vocabulary());
    panel_ = std::make_unique<shell::MenuBarPanel>(*state_, *words_, *clipboard_, *screens_, scenes_->opener(),
                                                   session_.get());
    tray_ = std::make_unique<shell::TrayIcon>(*state_, scenes_->opener());
    // The tray icon passes on its rectangle, so that the panel can open beside it.
    connect(tray_.get(), &shell::TrayIcon::panelRequested, panel_.get(),
            [panel = panel_.get()](const QRect &icon) { panel->showAt(icon); });
    // The menu and the panel's connection are in place before show(), so the icon does not appear
    // without them. Showing it also gives the state its window opener, after which the delegate's
    // presentHome() uses the main window and no longer asks for makeHomeWindow().
    tray_->setMenuItems(std::move(menuItems));
    tray_->show();

    // Says nothing while the presence has not settled, since a missing host may then only mean
    // that the desktop has not answered yet.
    const auto tellWhenHidden = [this] {
        if (trayPresence_->settled() && !trayPresence_->hostAvailable())
            out_ << "The desktop shows no system tray, so RAVLO's icon cannot be seen; dictation works as usual."
                 << Qt::endl;
    };
    connect(trayPresence_.get(), &TrayPresence::settledChanged, this, tellWhenHidden);
    // Asked once directly as well, because the presence was made in the constructor and may have
    // settled before the connection above existed.
    tellWhenHidden();
}

void Application::shutdown()
{
    // A second call does nothing, so the stop line is printed and the state torn down at most
    // once.
    if (shutDown_)
        return;
    shutDown_ = true;
    // A copy that ends before startState(), such as one that hands over to a running instance, has
    // no engine to stop and prints no stop line.
    if (!started_)
        return;
    out_ << "RAVLO is stopping." << Qt::endl;
    // The preview's stream ends before the state unloads its transcriber; live typing stops
    // feeding the recognizer before the state releases it.
    live_->stopPreview(false);
    live_->cancelTyping();
    state_->shutdown();
    // Last, after everything that records: the events of the last seconds go into the spool.
    analytics_->shutdown();
    // Waits for background work while the parts it may use still exist; the destructor deletes
    // them afterwards.
    waitForPools();
}

} // namespace ravlo
