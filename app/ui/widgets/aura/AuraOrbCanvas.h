#pragma once

#include <QWidget>

namespace ravlo::ui {

class AuraOrb;

// Where an AuraOrb inside a parent is drawn: a widget beside the orb (a child of the orb's
// parent, stacked right under it), centred on it and large enough for the halo and the swollen
// body, both of which reach past the orb's frame. The orb places, shows, hides, repaints and
// deletes it. Decorative: no mouse, no focus.
class AuraOrbCanvas : public QWidget {
    Q_OBJECT
public:
    AuraOrbCanvas(AuraOrb *orb, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AuraOrb *orb_;
};

} // namespace ravlo::ui
