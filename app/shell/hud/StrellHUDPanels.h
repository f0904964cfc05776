#pragma once

#include "HUDWindow.h"

#include <QPointer>

namespace ravlo {
class AppState;
class SessionWatch;
} // namespace ravlo

namespace ravlo::shell {

// The HUD's panels of the running application: a HUDPanel holding a StrellHUD that follows the
// central state (the dictation state, the capture's levels, hands-free, the live preview, the
// application dictated into, the practice field, the trigger, the build), whose aura animates
// only while the panel can be seen (ui::LiveWhileVisible with `session`). A panel without a
// compositing manager renews its mask as the view changes shape and again when the animations
// of a change end (StrellHUD::shapeSettled), so that it holds the shape at rest.
//
// GUI thread only; `state` must outlive the factory and its panels; `session` may be null and
// is held weakly.
class StrellHUDPanels final : public HUDPanelFactory {
public:
    StrellHUDPanels(AppState &state, SessionWatch *session);

    std::unique_ptr<HUDWindow> makePanel() override;
    // Neither the in-application build nor the small edition.
    bool reservesTranscriptSpace() const override;
    // HudScreens::ownWindowFrame().
    std::optional<QRect> ownWindowFrame() const override;

private:
    AppState &state_;
    QPointer<SessionWatch> session_;
};

} // namespace ravlo::shell
