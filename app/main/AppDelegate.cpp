#include "AppDelegate.h"

#include "InstallLocationAlert.h"

#include "base/JourneyMode.h"
#include "base/Log.h"
#include "base/Telemetry.h"
#include "core/state/AccountState.h"
#include "core/state/AppState.h"
#include "core/state/Windows.h"
#include "services/account/Trace.h"
#include "services/updates/Updater.h"
#include "settings/setup/SetupStep.h"

#include "badge/TaskbarBadge.h"
#include "clock/Clock.h"
#include "instance/SingleInstance.h"
#include "wmhints/WindowManagerHints.h"

#include <QCoreApplication>

#include <QTimer>
#include <QWidget>

#include <csignal>

namespace ravlo {

namespace {

const QString kOpenPrefix = QStringLiteral("--open=");

} // namespace

const QStringList &AppDelegate::openableWindows()
{
    static const QStringList names{QStringLiteral("settings"), QStringLiteral("history"), QStringLiteral("learned")};
    return names;
}

AppDelegate::AppDelegate(Parts parts, QObject *parent) : QObject(parent), parts_(std::move(parts))
{
    if (!parts_.checkInstallLocation)
        parts_.checkInstallLocation = [] { return InstallLocation::current(); };
    if (!parts_.presentMoveAlert)
        parts_.presentMoveAlert = [] { return InstallLocationAlert::present(); };
    // The state's tear-down at the application's quit, once, and only for a state that started.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        account::Trace::signIn(QStringLiteral("app: terminating normally"));
        if (continued_ && !shutDown_) {
            shutDown_ = true;
            parts_.shell.shutdown();
        }
    });
}

AppDelegate::~AppDelegate()
{
    if (qApp)
        qApp->removeEventFilter(this);
    delete setupWindow_;
    delete homeWindow_;
    delete notice_;
}

bool AppDelegate::isJourneyMode(const QStringList &arguments)
{
    return JourneyMode::isOnFor(arguments);
}

void AppDelegate::writeError(const QByteArray &text) const
{
    if (parts_.writeError) {
        parts_.writeError(text);
        return;
    }
    JourneyMode::writeError(text);
}

QString AppDelegate::requestedWindow(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.startsWith(kOpenPrefix))
            return argument.mid(kOpenPrefix.size());
    return {};
}

bool AppDelegate::journey() const
{
    return isJourneyMode(parts_.arguments);
}

// --- the launch ---

void AppDelegate::launch()
{
    if (launched_)
        return;
    launched_ = true;
    // A peer that goes away mid-write (the engine's socket) must not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    qApp->installEventFilter(this);
    if (journey()) {
        // A journey never runs against the real data folder.
        if (!JourneyMode::homeFor(parts_.arguments, qEnvironmentVariable("RAVLO_HOME"))) {
            writeError(QByteArray(JourneyMode::kRefusal));
            parts_.shell.quit();
            return;
        }
        // The journeys run without a claim and without taskbar entries; their own runner takes
        // the launch from here.
        applyTaskbarPreference(false);
        continueLaunch();
        return;
    }
    claimInstance();
}

void AppDelegate::claimInstance()
{
    if (!parts_.instance) {
        afterClaim();
        return;
    }
    auto answered = std::make_shared<bool>(false);
    connect(parts_.instance.get(), &SingleInstance::claimed, this, [this, answered](SingleInstance::Claim claim) {
        if (*answered)
            return;
        *answered = true;
        if (claim == SingleInstance::Claim::handedOver) {
            reportAndTerminate(QStringLiteral("second_instance"));
            return;
        }
        afterClaim();
    });
    parts_.instance->claim(requestedWindow(parts_.arguments));
    parts_.state.clock().singleShot(kClaimWait, this, [this, answered] {
        if (*answered)
            return;
        *answered = true;
        qCWarning(Log::app) << "the session bus did not answer the instance claim in" << kClaimWait.count()
                            << "s; running as the only copy";
        afterClaim();
    });
}

void AppDelegate::afterClaim()
{
    makeUpdater();
    if (account::Trace::enabled())
        account::Trace::write(account::Trace::sessionHeader(updates::Updater::currentVersion()), false);
    applyTaskbarPreference(parts_.state.settings().showInDock);
    checkInstallLocation();
}

void AppDelegate::makeUpdater()
{
    if (updaterMade_)
        return;
    updaterMade_ = true;
    parts_.shell.makeUpdater();
}

void AppDelegate::checkInstallLocation()
{
    if (parts_.checkInstallLocation() == InstallLocation::Verdict::installed) {
        continueLaunch();
        return;
    }
    // The alert has a taskbar entry, whatever the preference says.
    taskbarShown_.reset();
    applyTaskbarPreference(true);
    reportAndTerminate(parts_.presentMoveAlert());
}

void AppDelegate::continueLaunch()
{
    if (continued_)
        return;
    continued_ = true;
    makeUpdater();
    parts_.shell.makeHud();
    QPointer<AppDelegate> self(this);
    parts_.shell.makeTray([self](QObject *parent) { return self ? self->menuItems(parent) : QList<QAction *>(); });
    watchSignIn();
    answerLaterCopies();
    parts_.state.setShowHome([self] {
        if (self)
            self->afterSetup([self] { self->presentHome(); });
    });
    parts_.state.setShowSetup([self] {
        if (self)
            self->presentSetup();
    });
    watchTaskbar();
    parts_.shell.startState();
    if (journey()) {
        if (const std::optional<QString> spec = JourneyMode::requestedSpecFor(parts_.arguments))
            parts_.shell.runJourney(*spec);
    }
    // The state's start has asked for the grants; the badge follows them from their first answer.
    parts_.state.requestMicrophone([self] {
        if (!self)
            return;
        self->grantsRead_ = true;
        self->updateBadge();
    });
    parts_.state.clock().singleShot(kRoutingDelay, this, [this] { afterSetup([this] { checkTrayIconIsVisible(); }); });
}

// Every entry into signed in routes to the setup or to the hidden-icon check; the sign-in state
// at this moment counts as the first entry, on the next turn of the event loop.
void AppDelegate::watchSignIn()
{
    const auto follow = [this] {
        const bool signedIn = parts_.state.account().isSignedIn();
        if (signedIn_ == signedIn)
            return;
        signedIn_ = signedIn;
        if (signedIn)
            afterSetup([this] { checkTrayIconIsVisible(); });
    };
    connect(&parts_.state.account(), &AccountState::stateChanged, this, follow);
    QTimer::singleShot(0, this, follow);
}

void AppDelegate::answerLaterCopies()
{
    SingleInstance *instance = parts_.instance.get();
    if (!instance)
        return;
    connect(instance, &SingleInstance::showYourselfAsked, this,
            [this] { afterSetup([this] { presentHome(); }); });
    connect(instance, &SingleInstance::openAsked, this,
            [this](const QString &window) { openFromAnotherCopy(window); });
}

// The desktop entry's actions, handed over by a later copy, do what the tray menu's items do.
void AppDelegate::openFromAnotherCopy(const QString &window)
{
    AppState &state = parts_.state;
    if (window == QLatin1String("settings")) {
        if (state.hasWindowOpener()) {
            Windows::showSettings(state);
            state.openWindow(QStringLiteral("settings"));
        } else {
            presentHome();
        }
        return;
    }
    if (state.hasWindowOpener())
        state.openWindow(window);
}

bool AppDelegate::isSetupComplete() const
{
    return !settings::currentSetupStep(parts_.state).has_value();
}

void AppDelegate::afterSetup(const std::function<void()> &action)
{
    if (journey())
        return;
    if (!isSetupComplete()) {
        presentSetup();
        return;
    }
    if (setupWindow_)
        setupWindow_->close();
    action();
}

void AppDelegate::reportAndTerminate(const QString &reason)
{
    if (terminating_)
        return;
    terminating_ = true;
    parts_.telemetry.report(QStringLiteral("app_self_terminated"), reason, {});
    // The first of the flush's end and the time limit quits; the other then finds it done.
    auto ended = std::make_shared<bool>(false);
    QPointer<AppDelegate> self(this);
    const auto end = [self, ended] {
        if (*ended || !self)
            return;
        *ended = true;
        self->parts_.shell.quit();
    };
    parts_.state.clock().singleShot(kTerminateWait, this, end);
    parts_.telemetry.flush([self, end] {
        // The flush may end inside this call: the quit then waits for the event loop's next
        // turn, so that it never comes before the loop runs.
        if (self)
            QTimer::singleShot(0, self, end);
    });
}

} // namespace ravlo
