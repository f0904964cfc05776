/*
 * Paints a gradient capsule over its dropped glow and works out the margins that glow needs.
 */
#include "EmberCapsule.h"

#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/tokens/Theme.h>

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::ui::EmberCapsule {
namespace {

constexpr double kGlowRadius = 12;
constexpr double kGlowDrop = 5;

} // namespace

void paint(QPainter &painter, const QPainterPath &capsule)
{
    drawShadow(painter, capsule, Theme::emberGlow(), kGlowRadius, QPointF(0, kGlowDrop));
    painter.fillPath(capsule, Theme::ember(capsule.boundingRect()));
}

QMargins glowRoom()
{
    const int reach = int(std::ceil(blurReach(kGlowRadius)));
    const int drop = int(std::ceil(kGlowDrop));
    // The drop shifts the glow down without enlarging it: a reach of 18 would give 18 at the
    // sides, 13 above and 23 below.
    return QMargins(reach, std::max(reach - drop, 0), reach, reach + drop);
}

} // namespace ravlo::ui::EmberCapsule
