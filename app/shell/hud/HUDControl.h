#pragma once

namespace ravlo::shell {

// What the HUD bridge asks of the HUD's controller (HUDController; a fake in the bridge's
// tests). GUI thread only.
class HUDControl {
public:
    virtual ~HUDControl() = default;

    // Shows the HUD (a new dictation chooses its screen again and logs the choice).
    virtual void show(bool newDictation) = 0;
    // Fades the HUD out.
    virtual void hide() = 0;
    // Places the current panel again (its content's size or the screens changed).
    virtual void reposition() = 0;
    // The displays changed.
    virtual void screensChanged() = 0;
    // Throws the current panel away; the next show makes a new one.
    virtual void discard() = 0;

    virtual bool hasPanel() const = 0;
    // The panel is ordered in (fading or not).
    virtual bool isPanelVisible() const = 0;
};

} // namespace ravlo::shell
