// The delegate's windows (setup, home, the hidden-icon notice), the taskbar entry of the
// application's titled windows with its badge, and the tray icon's menu.

#include "AppDelegate.h"

#include "base/Log.h"
#include "base/Preferences.h"
#include "base/Telemetry.h"
#include "core/state/AppState.h"
#include "core/state/Windows.h"
#include "shell/presence/DockMenuItem.h"
#include "shell/presence/MenuBarHiddenNotice.h"
#include "shell/presence/MenuBarPresence.h"
#include "shell/windows/BringForward.h"
#include "shell/windows/WhenClosed.h"
#include "shell/windows/WindowPlacement.h"

#include "badge/TaskbarBadge.h"
#include "clock/Clock.h"
#include "tray/TrayPresence.h"
#include "wmhints/WindowManagerHints.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace ravlo {

namespace {

// Tells whether a widget counts as one of the application's titled windows: top-level, framed, and
// a plain window or a dialog. Panels without a frame, menus, tooltips and child widgets fail the
// test, so neither the workspace move nor the taskbar preference touches them.
bool isTitled(const QWidget &widget)
{
    if (!widget.isWindow() || widget.windowFlags().testFlag(Qt::FramelessWindowHint))
        return false;
    // The type is compared as a whole and not by flag, because Qt::Dialog, Qt::Popup, Qt::Tool and
    // Qt::ToolTip all contain the Qt::Window bit.
    const Qt::WindowType type = widget.windowType();
    return type == Qt::Window || type == Qt::Dialog;
}

} // namespace

// --- the application's titled windows ---

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowActivate) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        // The hints work on the QWindow, which a widget has only once its native window was
        // created; without one there is nothing to act on yet.
        if (isTitled(*widget) && widget->windowHandle()) {
            if (type == QEvent::Show)
                keepOnTheTaskbarPreference(*widget); // before the window is mapped
            else if (parts_.hints)
                parts_.hints->moveToCurrentWorkspace(*widget->windowHandle());
        }
    }
    // The base answers false, so the watched widget still receives the event.
    return QObject::eventFilter(watched, event);
}

void AppDelegate::keepOnTheTaskbarPreference(QWidget &window)
{
    // Nothing happens until applyTaskbarPreference() has run once. A window passed over here
    // because it has no native handle yet gets its setting at its Show event. The hint is the
    // preference reversed: entries shown means skip-taskbar off.
    if (parts_.hints && taskbarShown_ && window.windowHandle())
        parts_.hints->setSkipTaskbar(*window.windowHandle(), !*taskbarShown_);
}

void AppDelegate::applyTaskbarPreference(bool show)
{
    if (journey())
        show = false;
    // An empty optional equals neither true nor false, so the first call gets past this test even
    // with false; later calls that change nothing stop here.
    if (taskbarShown_ == show)
        return;
    // Stored before the loop, because keepOnTheTaskbarPreference() reads the member and takes no
    // argument for it.
    taskbarShown_ = show;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (isTitled(*window))
            keepOnTheTaskbarPreference(*window);
    if (show)
        updateBadge();
}

void AppDelegate::updateBadge()
{
    if (!parts_.badge || !grantsRead_)
        return;
    // Example: onboarded with the microphone granted and accessibility missing gives "!"; the same
    // grants before setup was finished give no badge.
    const Permissions &granted = parts_.state.permissionsGranted();
    const bool onboarded = parts_.state.preferences().boolValue(PreferenceKey::onboarded);
    parts_.badge->setBadge(onboarded && !(granted.microphone && granted.accessibility) ? QStringLiteral("!")
                                                                                         : QString());
}

// The taskbar follows later changes of the preference; the badge follows the grants, and both
// grants given while the setup window is up bring that window forward.
void AppDelegate::watchTaskbar()
{
    AppState &state = parts_.state;
    // The preference last seen, shared with the handler so that a settings change which leaves it
    // alone ends at the comparison. It is kept apart from taskbarShown_, which journey mode holds
    // at false whatever the preference says.
    auto shown = std::make_shared<bool>(state.settings().showInDock);
    connect(&state, &AppState::settingsChanged, this, [this, shown] {
        const bool show = parts_.state.settings().showInDock;
        if (show == *shown)
            return;
        *shown = show;
        applyTaskbarPreference(show);
    });
    // The window comes forward only on the step to both grants. Example: the microphone alone
    // makes `both` false; accessibility then makes it true while bothGranted_ is still false, and
    // the setup window is raised. Another change with both still given raises nothing.
    // bothGranted_ is written last because the test needs the previous value.
    const auto followGrants = [this] {
        const Permissions &granted = parts_.state.permissionsGranted();
        const bool both = granted.microphone && granted.accessibility;
        updateBadge();
        if (both && bothGranted_ != true && setupWindow_ && setupWindow_->isVisible())
            shell::bringForward(*setupWindow_);
        bothGranted_ = both;
    };
    connect(&state, &AppState::permissionsGrantedChanged, this, followGrants);
    followGrants();
}

// Builds new actions at each call, so the first entry follows isSetupComplete() at the moment the
// menu opens.
QList<QAction *> AppDelegate::menuItems(QObject *parent)
{
    // The actions belong to `parent` and may outlive the delegate, so their callbacks hold it
    // weakly and do nothing once it is gone.
    QPointer<AppDelegate> self(this);
    QList<QAction *> items;
    if (isSetupComplete())
        items.append(new shell::DockMenuItem(
            QStringLiteral("Open RAVLO"), [self] { if (self) self->presentHome(); }, parent));
    else
        items.append(new shell::DockMenuItem(
            QStringLiteral("Finish setting up\u2026"), [self] { if (self) self->presentSetup(); }, parent));
    auto *separator = new QAction(parent);
    separator->setSeparator(true);
    items.append(separator);
    items.append(new shell::DockMenuItem(
        QStringLiteral("Settings\u2026"), [self] { if (self) self->openFromAnotherCopy(QStringLiteral("settings")); },
        parent));
    items.append(new shell::DockMenuItem(
        QStringLiteral("Dictation History"),
        [self] { if (self) self->openFromAnotherCopy(QStringLiteral("history")); }, parent));
    items.append(new shell::DockMenuItem(
        QStringLiteral("Learned Words"), [self] { if (self) self->openFromAnotherCopy(QStringLiteral("learned")); },
        parent));
    return items;
}

// --- the windows ---

std::unique_ptr<QWidget> AppDelegate::makeWindow(const QString &title, std::unique_ptr<QWidget> content)
{
    // Qt::CustomizeWindowHint drops the default decorations, so only those listed remain and there
    // is no minimise or maximise button. The callers fix the size.
    auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setWindowTitle(title);
    auto *layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window becomes the content's parent before the unique_ptr lets go, so the widget has an
    // owner throughout.
    content->setParent(window.get());
    layout->addWidget(content.release());
    return window;
}

// The window is the delegate's from now until it closes: it is placed on the screen under the
// pointer, shown in front, and deleted when it closes, which empties `member`.
void AppDelegate::adopt(QWidget &window, QPointer<QWidget> &member)
{
    window.setAttribute(Qt::WA_DeleteOnClose);
    member = &window;
    // Placed before it is shown, so that it does not appear elsewhere first and then jump.
    shell::centreOnTheActiveScreen(window, parts_.screens);
    shell::bringForward(window);
}

void AppDelegate::presentSetup()
{
    // A setup window that is already open is raised as it is, which keeps the page the user has
    // reached.
    if (setupWindow_) {
        shell::bringForward(*setupWindow_);
        return;
    }
    QPointer<AppDelegate> self(this);
    std::unique_ptr<QWidget> window = makeWindow(
        QStringLiteral("Welcome to RAVLO"), parts_.shell.makeSetupContent([self] {
            if (self)
                self->finishSetup();
        }));
    window->setFixedSize(kSetupWidth, kSetupHeight);
    adopt(*window.release(), setupWindow_);
}

// The user's last step of setup.
void AppDelegate::finishSetup()
{
    AppState &state = parts_.state;
    // Written before the settings change and before the window closes, so that whatever reacts to
    // either and asks updateBadge() already finds setup finished.
    state.preferences().setValue(PreferenceKey::onboarded, true);
    Settings settings = state.settings();
    settings.hasCompletedOnboarding = true;
    state.setSettings(settings);
    state.setHasAnnouncedReady(false);
    state.announceReadiness();
    // WA_DeleteOnClose deletes through deleteLater(), so the setup content whose callback led here
    // still exists when this method returns.
    if (setupWindow_)
        setupWindow_->close();
}

void AppDelegate::presentHome()
{
    AppState &state = parts_.state;
    // Once the state has a window opener, home is a pane of the main window, and the pane is
    // chosen before the window opens. Until then the stand-alone window stands in for it.
    if (state.hasWindowOpener()) {
        state.setMainPane(Pane::home);
        state.openWindow(QStringLiteral("home"));
        return;
    }
    if (homeWindow_) {
        // Only a hidden window is centred again; a visible one stays where the user put it.
        if (!homeWindow_->isVisible())
            shell::centreOnTheActiveScreen(*homeWindow_, parts_.screens);
        shell::bringForward(*homeWindow_);
        return;
    }
    std::unique_ptr<QWidget> window = parts_.shell.makeHomeWindow();
    adopt(*window.release(), homeWindow_);
}

void AppDelegate::presentHiddenIconNotice()
{
    if (toldAboutHiddenIcon_)
        return;
    // Set before anything is shown and not reset when the notice closes; this also stops checks
    // that are still waiting on their timers.
    toldAboutHiddenIcon_ = true;
    parts_.telemetry.capture(QStringLiteral("menu_bar_icon_hidden"), {});
    QPointer<AppDelegate> self(this);
    // The first callback turns the taskbar preference on and opens home, so that the application
    // can be reached without a tray icon; the second only closes the notice.
    auto content = std::make_unique<shell::MenuBarHiddenNotice>(
        parts_.state.settings().trigger.title(), shell::MenuBarPresence::advice(),
        [self] {
            if (!self)
                return;
            if (self->notice_)
                self->notice_->close();
            Settings settings = self->parts_.state.settings();
            settings.showInDock = true;
            self->parts_.state.setSettings(settings);
            self->presentHome();
        },
        [self] {
            if (self && self->notice_)
                self->notice_->close();
        });
    // Read before the content is moved into makeWindow(), after which `content` is null.
    const QSize size = content->sizeHint();
    std::unique_ptr<QWidget> window = makeWindow(QStringLiteral("RAVLO"), std::move(content));
    window->setFixedSize(kNoticeWidth, size.height());
    adopt(*window.release(), notice_);
}

// A tray icon on Linux is not hidden behind anything: the desktop has a tray host that shows it,
// or none. So the check asks the tray layer, whatever the taskbar preference, since a taskbar
// entry exists only while a window is open.
void AppDelegate::checkTrayIconIsVisible()
{
    if (toldAboutHiddenIcon_)
        return;
    parts_.state.clock().singleShot(kFirstLook, this, [this] { lookForTrayHost(true); });
}

void AppDelegate::lookForTrayHost(bool first)
{
    if (toldAboutHiddenIcon_)
        return;
    // A missing host is told at once, while a host that is found is checked once more. Example: a
    // host present at 4 s but gone at 12 s brings the notice at 12 s.
    if (!parts_.trayPresence.hostAvailable()) {
        qCInfo(Log::app) << "the desktop shows no system tray; opening the main window";
        // Home first, so that the notice is brought forward last and ends up in front of it.
        presentHome();
        presentHiddenIconNotice();
        return;
    }
    if (first)
        parts_.state.clock().singleShot(kSecondLook, this, [this] { lookForTrayHost(false); });
}

} // namespace ravlo
