#pragma once

#include "AuraOrb.h"

namespace ravlo::ui {

// The simple orb of the panes and settings: an AuraOrb in the mood listening while `listening`,
// calm otherwise, at the given level and size, always running (never frozen), framed at
// size × size. `breathing` and `halo` are kept for the callers that pass them; they do not
// change the drawing (the orb always breathes and always has its halo).
class Orb : public AuraOrb {
    Q_OBJECT
public:
    explicit Orb(double size = 38, QWidget *parent = nullptr);

    bool listening() const { return listening_; }
    void setListening(bool listening);
    bool breathing() const { return wantsBreathing_; }
    void setBreathing(bool breathing) { wantsBreathing_ = breathing; }
    bool halo() const { return wantsHalo_; }
    void setHalo(bool halo) { wantsHalo_ = halo; }
    void setSize(double size);

private:
    bool listening_ = false;
    bool wantsBreathing_ = true;
    bool wantsHalo_ = true;
};

} // namespace ravlo::ui
