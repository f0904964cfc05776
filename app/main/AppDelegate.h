#pragma once

#include "InstallLocation.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAction;

namespace ravlo {

class AppState;
class Clock;
class Screens;
class SingleInstance;
class TaskbarBadge;
class Telemetry;
class TrayPresence;
class WindowManagerHints;

// The launch of the application and its end, and what the application shows of its own beside
// the tray: the first-run setup window, the stand-alone home window, the notice of a desktop
// without a system tray, the taskbar entry of its windows and its badge, and the tray icon's
// menu.
//
// launch() runs the first half, in this order: SIGPIPE is ignored; the titled windows of the
// application are watched (each is moved to the workspace the user is on when it becomes
// active, and keeps out of the taskbar while the taskbar preference is off); unless in journey
// mode, the single instance is claimed (a copy that finds another running hands over to it and
// ends with "second_instance"); the updater is made; the sign-in trace's session header is
// written while the trace is on; the taskbar preference is applied; the install location is
// checked (a copy in the wrong place shows its alert and ends). Then continueLaunch(), the second
// half: the updater when it was not made yet (journey mode), the HUD, the tray icon with its
// menu, the sign-in watch, the answers to a later copy's requests, the state's "Open RAVLO" and
// "Sign in", the taskbar watches, the state's start, the badge once the grants have been read,
// and 0.9 s later the routing to the setup or to the hidden-icon check.
//
// The accessibility layer bounds each of its calls by itself (250 ms), so the launch sets no
// limit. Closing the last window never quits (main() tells Qt so); the application's quit traces
// "app: terminating normally", then runs Shell::shutdown(), from QCoreApplication::aboutToQuit.
//
// Journey mode ("--rv-journey" among the arguments): without a journey home (JourneyMode) the
// launch writes JourneyMode::kRefusal to standard error and quits before anything starts.
// Otherwise no instance is claimed, the windows keep out of the taskbar, the routing does
// nothing (so no setup or home window opens by itself), and once the state has started the
// journey file named, if any, runs (Shell::runJourney).
//
// GUI thread only. Every callback it leaves in the state or the layers holds it weakly.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The application around the delegate: what it makes, starts and ends at the launch's steps.
    class Shell {
    public:
        virtual ~Shell() = default;
        // The updater (updates::Updater::makeShared()), for the rest of the run; made, it starts
        // its checks.
        virtual void makeUpdater() = 0;
        // The HUD's bridge, for the rest of the run.
        virtual void makeHud() = 0;
        // The tray icon with its panel and the windows they open, for the rest of the run; the
        // icon's menu asks `menuItems` for its items each time it opens (the actions become
        // children of the given parent). Showing the icon installs the state's window opener.
        virtual void makeTray(std::function<QList<QAction *>(QObject *parent)> menuItems) = 0;
        // The state's start: the engine, the keys, the status tick.
        virtual void startState() = 0;
        // The content of the setup window; `done` runs when the user finishes the last page.
        virtual std::unique_ptr<QWidget> makeSetupContent(std::function<void()> done) = 0;
        // The home window (the tray panel's content in a titled window), not yet shown.
        virtual std::unique_ptr<QWidget> makeHomeWindow() = 0;
        // Ends the application's event loop (the application's quit).
        virtual void quit() = 0;
        // The state's tear-down, once, when the application quits.
        virtual void shutdown() = 0;
        // Journey mode: runs the journey file `spec` against the started application, then
        // quits.
        virtual void runJourney(const QString &spec) = 0;
    };

    // What the delegate works with. The layers are its own; the rest must outlive it.
    struct Parts {
        AppState &state;
        Telemetry &telemetry;
        const Screens &screens;
        Shell &shell;
        std::unique_ptr<SingleInstance> instance; // null: this copy runs alone
        TrayPresence &trayPresence;
        std::unique_ptr<TaskbarBadge> badge;
        std::unique_ptr<WindowManagerHints> hints;
        // The process's arguments, without the program.
        QStringList arguments;
        // The install-location check of this process, and the alert of a copy in the wrong
        // place, which returns the reason it ends with. Empty: InstallLocation::current() and
        // InstallLocationAlert::present().
        std::function<InstallLocation::Verdict()> checkInstallLocation;
        std::function<QString()> presentMoveAlert;
        // Where the journey's refusal is written. Empty: standard error.
        std::function<void(const QByteArray &)> writeError;
    };

    // The window names a later copy may ask the running one to open ("--open=<name>"), as the
    // desktop entry's actions do.
    static const QStringList &openableWindows();
    // The longest the launch waits for the session bus's answer to the instance claim, after
    // which this copy runs as the only one.
    static constexpr std::chrono::seconds kClaimWait{5};
    // The longest a copy that ends itself waits for the analytics to be sent.
    static constexpr std::chrono::seconds kTerminateWait{3};
    static constexpr std::chrono::milliseconds kRoutingDelay{900};
    // When the hidden-icon check looks for a tray host after it starts: 4 s, then 8 s later.
    static constexpr std::chrono::seconds kFirstLook{4};
    static constexpr std::chrono::seconds kSecondLook{8};
    // The windows the delegate makes.
    static constexpr int kSetupWidth = 560;
    static constexpr int kSetupHeight = 640;
    static constexpr int kNoticeWidth = 400;

    explicit AppDelegate(Parts parts, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The first half of the launch; call once, from the running event loop.
    void launch();
    // The second half of the launch (the journeys call it too).
    void continueLaunch();

    // Whether "--rv-journey" is among `arguments`.
    static bool isJourneyMode(const QStringList &arguments);
    // The window named by "--open=<name>" among `arguments`; empty when none is named.
    static QString requestedWindow(const QStringList &arguments);

    // Whether setup is complete: signed in, both grants, and the preference "ai.corvanel.onboarded".
    bool isSetupComplete() const;
    // The routing rule: nothing in journey mode; when setup is complete, the setup window (if
    // any) closes and `action` runs; otherwise the setup window is presented instead.
    void afterSetup(const std::function<void()> &action);

    // Reports "app_self_terminated" with `reason`, waits at most kTerminateWait for the analytics
    // to be sent, then quits.
    void reportAndTerminate(const QString &reason);

    // --- the taskbar ---
    // Whether the application's titled windows have taskbar entries (journey mode: never).
    void applyTaskbarPreference(bool show);
    // The badge: "!" once the user finished setup while a grant is missing, else none; nothing
    // is sent before the grants were first read after the state's start (the microphone's first
    // answer), so that the badge of a user with every grant does not flash at each start.
    void updateBadge();
    // The tray icon's menu, as it is now: "Finish setting up…" or "Open RAVLO", a separator,
    // "Settings…", "Dictation History" and "Learned Words".
    QList<QAction *> menuItems(QObject *parent);

    // --- the windows ---
    void presentSetup();
    void presentHome();
    void presentHiddenIconNotice();
    // Looks for a tray host kFirstLook after it is called and again kSecondLook later; with none,
    // the main window and the notice (once per run). Checks may overlap (the launch starts up to
    // two); the first that finds no host tells the user, and every later look does nothing.
    void checkTrayIconIsVisible();

    QWidget *setupWindow() const { return setupWindow_; }
    QWidget *homeWindow() const { return homeWindow_; }
    QWidget *hiddenIconNotice() const { return notice_; }
    bool toldAboutHiddenIcon() const { return toldAboutHiddenIcon_; }
    // Whether the titled windows have taskbar entries now; none before the first application.
    std::optional<bool> taskbarShown() const { return taskbarShown_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void claimInstance();
    void afterClaim();
    void makeUpdater();
    void checkInstallLocation();
    void watchSignIn();
    void answerLaterCopies();
    void watchTaskbar();
    void openFromAnotherCopy(const QString &window);
    void finishSetup();
    void lookForTrayHost(bool first);
    void keepOnTheTaskbarPreference(QWidget &window);
    // A window of the delegate's own: titled, closable, not resizable, centred on the screen
    // under the pointer; `forget` runs when it closes, and the window is deleted then.
    std::unique_ptr<QWidget> makeWindow(const QString &title, std::unique_ptr<QWidget> content);
    void adopt(QWidget &window, QPointer<QWidget> &member);
    bool journey() const;
    void writeError(const QByteArray &text) const;

    Parts parts_;
    bool launched_ = false;
    bool continued_ = false;
    bool updaterMade_ = false;
    bool terminating_ = false;
    bool shutDown_ = false;
    QPointer<QWidget> setupWindow_;
    QPointer<QWidget> homeWindow_;
    QPointer<QWidget> notice_;
    bool toldAboutHiddenIcon_ = false;
    std::optional<bool> signedIn_;
    std::optional<bool> taskbarShown_;
    std::optional<bool> bothGranted_;
    bool grantsRead_ = false;
};

} // namespace ravlo
