#pragma once

#include <QMargins>
#include <QPainterPath>

class QPainter;

// The glowing capsule of the call-to-action buttons (AuroraButton, EmberButton): the ember
// gradient from the leading to the trailing edge (Theme::ember) over its coloured glow
// (Theme::emberGlow(), blur radius 12, 5 points down, drawn with paint/Shadow.h).
namespace ravlo::ui::EmberCapsule {

// Draws the glow under `capsule`, then the gradient across it.
void paint(QPainter &painter, const QPainterPath &capsule);

// The room the glow takes around a capsule, as contents margins: three blur sigmas on each
// side, less above and more below by the drop.
QMargins glowRoom();

} // namespace ravlo::ui::EmberCapsule
