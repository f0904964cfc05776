/*
 * Builds a HUD panel and wires its view to the application state. makePanel() creates the view
 * with the current dictation state, feed() copies in the other values and subscribes to later
 * changes, and only then does the panel receive the view as its content. Changes travel from
 * AppState through the view's setters; where they can alter the outline, refreshShape() on the
 * panel follows. The remaining methods answer placement questions without needing a panel.
 */
#include "StrellHUDPanels.h"

#include "HUDPanel.h"
#include "HudScreens.h"
#include "StrellHUD.h"

#include <core/audio/AudioCapture.h>
#include <base/Edition.h>
#include <core/state/AppState.h>
#include <ui/widgets/aura/LiveWhileVisible.h>

#include <session/SessionWatch.h>

namespace ravlo::shell {
namespace {

// Pushes the present values first, because the signals report only later changes. The dictation
// state is absent from that first push: the view was constructed with it.
void feed(StrellHUD *view, HUDPanel *panel, AppState &state)
{
    const auto trigger = [view, &state] {
        view->setTrigger(state.settings().trigger.title(), state.settings().trigger.key());
    };
    const auto preview = [view, &state] { view->setLivePreview(state.livePreview(), state.livePreviewSettled()); };
    trigger();
    preview();
    view->setTranscribesInAppBuild(state.transcribesInAppBuild());
    view->setSmallEdition(Edition::isSmall());
    view->setLevels(state.capture().levels());
    view->setHandsFree(state.isHandsFree());
    view->setDictatingInto(state.dictatingInto());
    view->setDictatingIntoPractice(state.dictatingIntoPractice());

    // The view's shape changes with its state and its text: a masked panel follows.
    const auto reshape = [panel] { panel->refreshShape(); };
    // The setter runs before reshape(), so that the panel cuts its mask from the new state. With
    // the view as context object, the connection ends when the view is destroyed.
    QObject::connect(&state, &AppState::strellStateChanged, view, [view, &state, reshape] {
        view->setState(state.strellState());
        reshape();
    });
    QObject::connect(&state, &AppState::livePreviewChanged, view, [preview, reshape] {
        preview();
        reshape();
    });
    QObject::connect(&state, &AppState::settingsChanged, view, trigger);
    QObject::connect(&state, &AppState::isHandsFreeChanged, view, [view, &state, reshape] {
        view->setHandsFree(state.isHandsFree());
        reshape();
    });
    QObject::connect(&state, &AppState::dictatingIntoChanged, view,
                     [view, &state] { view->setDictatingInto(state.dictatingInto()); });
    QObject::connect(&state, &AppState::dictatingIntoPracticeChanged, view,
                     [view, &state] { view->setDictatingIntoPractice(state.dictatingIntoPractice()); });
    QObject::connect(&state.capture(), &AudioCapture::levelsChanged, view,
                     [view](const QList<float> &levels) { view->setLevels(levels); });
    // Covers size changes that no state handler above reshapes for, such as a new trigger title.
    QObject::connect(view, &StrellHUD::fittingSizeChanged, panel, reshape);
    // The shape drawn at a change is where its animations start; cut again once they end.
    QObject::connect(view, &StrellHUD::shapeSettled, panel, reshape);
}

} // namespace

StrellHUDPanels::StrellHUDPanels(AppState &state, SessionWatch *session) : state_(state), session_(session)
{}

std::unique_ptr<HUDWindow> StrellHUDPanels::makePanel()
{
    auto panel = std::make_unique<HUDPanel>();
    auto *view = new StrellHUD(state_.strellState());
    feed(view, panel.get(), state_);
    panel->setContent(view);
    ui::LiveWhileVisible::attach(view, session_.data());
    return panel;
}

bool StrellHUDPanels::reservesTranscriptSpace() const
{
    return !state_.transcribesInAppBuild() && !Edition::isSmall();
}

std::optional<QRect> StrellHUDPanels::ownWindowFrame() const
{
    return HudScreens::ownWindowFrame();
}

} // namespace ravlo::shell
