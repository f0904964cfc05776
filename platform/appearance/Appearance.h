#pragma once

#include <QObject>

#include <memory>

namespace ravlo {

// The desktop's look as the interface's design tokens need it: light or dark, and whether the
// user asked for fewer animations. Both start false (light, animations on) and follow the
// desktop; each signal is emitted only when its value changes, with the new value. GUI thread
// only.
class Appearance : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool dark() const = 0;         // the desktop prefers a dark look
    virtual bool reduceMotion() const = 0; // the user asked for fewer animations

signals:
    void darkChanged(bool dark);
    void reduceMotionChanged(bool reduce);
};

// The desktop's appearance: xdg-desktop-portal's settings on the session bus, or the scripted
// fake when RAVLO_APPEARANCE_BACKEND=fake. RAVLO_APPEARANCE=light|dark fixes dark() and
// RAVLO_REDUCE_MOTION=1|0 fixes reduceMotion() (see AppearanceOverrides.h).
std::unique_ptr<Appearance> createAppearance();

} // namespace ravlo
