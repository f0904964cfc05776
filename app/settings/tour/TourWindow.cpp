/*
 * Keeps at most one tour window open, reachable through present(), window() and view(). present()
 * brings an open window forward, or else builds one, centres it and brings that forward; a close
 * empties the shared pointer, so the next call builds a new one. Settings changes flow into the
 * view, and its finished() signal comes back to finish().
 */
#include "TourWindow.h"

#include "TourView.h"

#include <base/Preferences.h>
#include <core/state/AppState.h>
#include <shell/windows/BringForward.h>
#include <shell/windows/WhenClosed.h>
#include <shell/windows/WindowPlacement.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

namespace ravlo::settings::TourWindow {
namespace {

// The open tour window: set by present(), emptied by the window's first close.
QPointer<QWidget> &openWindow()
{
    static QPointer<QWidget> window;
    return window;
}

// Leaving by "Skip" or "Start dictating": the tour counts as seen, and the window closes.
void finish(AppState &state)
{
    // Closing by the title bar does not pass through here, so it does not write this preference.
    state.preferences().setValue(PreferenceKey::tourSeen, true);
    if (QWidget *open = openWindow())
        open->close();
}

QWidget *make(AppState &state, SessionWatch *session)
{
    auto *window = new QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    window->setObjectName(QStringLiteral("tour"));
    window->setWindowTitle(QStringLiteral("Welcome to RAVLO"));
    // Closed, the window is forgotten and goes; it never ends the application.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setAttribute(Qt::WA_QuitOnClose, false);
    auto *view = new TourView(state.settings().trigger, window);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    window->setFixedSize(kSize);
    ui::LiveWhileVisible::attach(view, session);
    // Both lambdas hold `state` by reference, so it must outlive the window; with the view as
    // context, the second connection ends when the view is deleted.
    QObject::connect(view, &TourView::finished, window, [&state] { finish(state); });
    QObject::connect(&state, &AppState::settingsChanged, view,
                     [&state, view] { view->setTrigger(state.settings().trigger); });
    return window;
}

} // namespace

void present(AppState &state, const Screens &screens, SessionWatch *session)
{
    if (QWidget *open = openWindow()) {
        shell::bringForward(*open);
        return;
    }
    QWidget *window = make(state, session);
    // WA_DeleteOnClose deletes later, from the event loop, so without this the pointer would still
    // name a closed window for a while.
    shell::whenClosed(*window, [] { openWindow() = nullptr; });
    shell::centreOnTheActiveScreen(*window, screens);
    openWindow() = window;
    shell::bringForward(*window);
}

QWidget *window()
{
    return openWindow();
}

TourView *view()
{
    QWidget *open = openWindow();
    // The view was made with the window as its parent, so it is a direct child.
    return open ? open->findChild<TourView *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace ravlo::settings::TourWindow
