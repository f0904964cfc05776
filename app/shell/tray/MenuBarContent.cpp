/*
 * Connects a view to the state in both directions: signals of the state and of the learned words
 * make the view's facts be read afresh, and the view's actions come back through carryOut() as
 * calls on the state or as windows to open. The constructor makes no view, so makeView() has to be
 * called before there is one to show. The history watch is separate from the view and follows
 * shown() and hidden() through one flag.
 */
#include "MenuBarContent.h"

#include "LearnedWords.h"
#include "PanelFacts.h"

#include <core/keys/GlobeKey.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <session/SessionWatch.h>

#include <QCoreApplication>

namespace ravlo::shell {

MenuBarContent::MenuBarContent(QWidget &window, AppState &state, LearnedWords &words, Clipboard &clipboard,
                               Windows::OpenScene fallback, SessionWatch *session)
    : window_(window), state_(state), words_(words), clipboard_(clipboard), fallback_(std::move(fallback)),
      session_(session)
{}

MenuBarContent::~MenuBarContent()
{
    // The view is the window's child, so it is deleted here explicitly; if the window has already
    // destroyed it, the pointer is null and nothing happens.
    unwatch();
    delete view_.data();
}

void MenuBarContent::makeView()
{
    // The old view dies at once, taking its connections with it, so this must not be called from
    // one of that view's own signals.
    delete view_.data();
    view_ =
        new MenuBarView(PanelFacts::read(state_, words_, GlobeKey::use()), state_.clock(), clipboard_, {}, &window_);
    ui::LiveWhileVisible::attach(view_, session_.data());
    connect(view_, &MenuBarView::actionRequested, this, &MenuBarContent::carryOut);
    connect(view_, &MenuBarView::sizeChanged, this, &MenuBarContent::sizeChanged);
    follow();
    view_->move(0, 0);
    // A child added to a window that is already visible stays hidden until it is shown.
    view_->show();
}

// Every published member the view reads refreshes it, for as long as this view lives.
void MenuBarContent::follow()
{
    MenuBarView *view = view_;
    const auto refresh = [this] { this->refresh(); };
    // The list deduces one type, so a signal added here needs the same signature as the others.
    // With the view as context, a replaced view leaves no connection behind.
    for (auto signal :
         {&AppState::strellStateChanged, &AppState::dictatingIntoChanged, &AppState::permissionsGrantedChanged,
          &AppState::settingsChanged, &AppState::statusChanged, &AppState::historyChanged, &AppState::todayWordsChanged,
          &AppState::wordsPerMinuteChanged, &AppState::appModelResidentChanged, &AppState::accountChanged})
        connect(&state_, signal, view, refresh);
    connect(&words_, &LearnedWords::dictionaryChanged, view, refresh);
}

void MenuBarContent::refresh()
{
    // The globe key's use has no signal here; a change to it is picked up at the next refresh.
    if (view_)
        view_->setFacts(PanelFacts::read(state_, words_, GlobeKey::use()));
}

void MenuBarContent::shown()
{
    if (!watching_) {
        watching_ = true;
        state_.watchHistory();
    }
    // Outside the check, so a repeated call asks again; the answer arrives through
    // dictionaryChanged().
    words_.refreshDictionary();
}

void MenuBarContent::hidden()
{
    unwatch();
}

void MenuBarContent::unwatch()
{
    if (!watching_)
        return;
    // Hiding and then destroying gives the watch back once.
    watching_ = false;
    state_.unwatchHistory();
}

void MenuBarContent::openWindow(const QString &name)
{
    // Emitted first, so the window can react before the other one opens.
    emit leaving();
    Windows::show(name, state_, fallback_);
}

void MenuBarContent::carryOut(MenuBarView::Action action)
{
    using Action = MenuBarView::Action;
    switch (action) {
    case Action::settings:
        openWindow(QStringLiteral("settings"));
        return;
    case Action::history:
        openWindow(QStringLiteral("history"));
        return;
    case Action::learned:
        openWindow(QStringLiteral("learned"));
        return;
    case Action::signIn:
        emit leaving();
        state_.showSetup();
        return;
    case Action::openApp:
        emit leaving();
        state_.showHome();
        return;
    case Action::openAccessibilitySettings:
        emit leaving();
        state_.openAccessibilitySettings();
        return;
    case Action::keyboardSettings:
        emit leaving();
        emit keyboardSettingsRequested();
        return;
    case Action::allowAccessibility:
        // This case and the next three do not emit leaving(), as the user stays with the view.
        state_.requestAccessibility();
        return;
    case Action::allowMicrophone:
        state_.refreshPermissions();
        return;
    case Action::useRightAlt: {
        // A changed copy is handed back whole, which keeps the other settings as they are.
        Settings settings = state_.settings();
        settings.trigger = Trigger::rightOptionHold;
        state_.setSettings(settings);
        return;
    }
    case Action::freeModel:
        state_.releaseModel();
        return;
    case Action::quit:
        window_.hide();
        QCoreApplication::quit();
        return;
    }
}

} // namespace ravlo::shell
