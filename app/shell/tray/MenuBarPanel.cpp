#include "MenuBarPanel.h"

#include "LearnedWords.h"
#include "PanelFacts.h"
#include "PanelPlacement.h"

#include <core/keys/GlobeKey.h>
#include <core/state/AccountState.h>
#include <core/state/AppState.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <screens/Screens.h>
#include <session/SessionWatch.h>

#include <QCoreApplication>
#include <QMouseEvent>

namespace ravlo::shell {

MenuBarPanel::MenuBarPanel(AppState &state, LearnedWords &words, Clipboard &clipboard, Screens &screens,
                           Windows::OpenScene fallback, SessionWatch *session, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), state_(state), words_(words), clipboard_(clipboard),
      screens_(screens), fallback_(std::move(fallback)), session_(session)
{
    setObjectName(QStringLiteral("ravlo-tray-panel"));
    setWindowTitle(QStringLiteral("RAVLO"));
}

MenuBarPanel::~MenuBarPanel()
{
    unwatch();
}

void MenuBarPanel::showAt(const std::optional<QRect> &iconGeometry)
{
    icon_ = iconGeometry && !iconGeometry->isEmpty() ? iconGeometry : std::nullopt;
    if (!isVisible()) {
        setAttribute(Qt::WA_NoMouseReplay, false); // set by the press that closed it last
        makeView();
    }
    place();
    show();
    raise();
}

void MenuBarPanel::makeView()
{
    delete view_.data();
    view_ = new MenuBarView(PanelFacts::read(state_, words_, GlobeKey::use()), state_.clock(), clipboard_, {}, this);
    ui::LiveWhileVisible::attach(view_, session_.data());
    connect(view_, &MenuBarView::actionRequested, this, &MenuBarPanel::carryOut);
    connect(view_, &MenuBarView::sizeChanged, this, &MenuBarPanel::place);
    follow();
    view_->move(0, 0);
    view_->show();
}

// Every published member the view reads refreshes it, for as long as this view lives.
void MenuBarPanel::follow()
{
    MenuBarView *view = view_;
    const auto refresh = [this] { this->refresh(); };
    for (auto signal :
         {&AppState::strellStateChanged, &AppState::dictatingIntoChanged, &AppState::permissionsGrantedChanged,
          &AppState::settingsChanged, &AppState::statusChanged, &AppState::historyChanged, &AppState::todayWordsChanged,
          &AppState::wordsPerMinuteChanged, &AppState::appModelResidentChanged, &AppState::accountChanged})
        connect(&state_, signal, view, refresh);
    connect(&words_, &LearnedWords::dictionaryChanged, view, refresh);
}

void MenuBarPanel::refresh()
{
    if (view_)
        view_->setFacts(PanelFacts::read(state_, words_, GlobeKey::use()));
}

void MenuBarPanel::place()
{
    if (!view_)
        return;
    const QSize size = view_->size();
    resize(size);
    move(PanelPlacement::place(size, icon_, screens_.pointer(), screens_.screens()));
}

void MenuBarPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watch();
    words_.refreshDictionary();
}

void MenuBarPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    unwatch();
}

void MenuBarPanel::watch()
{
    if (watching_)
        return;
    watching_ = true;
    state_.watchHistory();
}

void MenuBarPanel::unwatch()
{
    if (!watching_)
        return;
    watching_ = false;
    state_.unwatchHistory();
}

// A press on the tray icon closes the panel (it is outside); it must not reach the icon too,
// which would open the panel again at once.
void MenuBarPanel::mousePressEvent(QMouseEvent *event)
{
    const QPoint global = event->globalPosition().toPoint();
    if (!rect().contains(event->position().toPoint()) && icon_ && icon_->contains(global))
        setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
}

void MenuBarPanel::openWindow(const QString &name)
{
    hide();
    Windows::show(name, state_, fallback_);
}

void MenuBarPanel::carryOut(MenuBarView::Action action)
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
        hide();
        state_.showSetup();
        return;
    case Action::openApp:
        hide();
        state_.showHome();
        return;
    case Action::openAccessibilitySettings:
        hide();
        state_.openAccessibilitySettings();
        return;
    case Action::keyboardSettings:
        hide();
        emit keyboardSettingsRequested();
        return;
    case Action::allowAccessibility:
        state_.requestAccessibility();
        return;
    case Action::allowMicrophone:
        state_.refreshPermissions();
        return;
    case Action::useRightAlt: {
        Settings settings = state_.settings();
        settings.trigger = Trigger::rightOptionHold;
        state_.setSettings(settings);
        return;
    }
    case Action::freeModel:
        state_.releaseModel();
        return;
    case Action::quit:
        hide();
        QCoreApplication::quit();
        return;
    }
}

} // namespace ravlo::shell
