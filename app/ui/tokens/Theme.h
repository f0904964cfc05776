#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRectF>

// The brand colours and gradients. Each gradient is a list of OKLab-interpolated colours spread
// evenly along a line across the rectangle it fills.
namespace ravlo::ui::Theme {

// #FFB04F, fixed.
QColor emberStart();

// #FEAA4C → #CF9294 → #998BC7 → #5385EC, 25 colours.
const QList<QColor> &brandColors();
// #C2410C → #7C3AED → #1D4ED8, 17 colours.
const QList<QColor> &brandDeepColors();
// #FF7A45 → #FF5A4E → #F0457A, 17 colours: the call-to-action buttons.
const QList<QColor> &emberColors();
// The buttons' coloured glow: #F0457A at opacity 0.28 (blur radius 12, 5 down).
QColor emberGlow();

// The brand gradients, from the top-left corner of `rect` to its bottom-right corner.
QLinearGradient brand(const QRectF &rect);
QLinearGradient brandDeep(const QRectF &rect);
// The ember gradient, from the left edge of `rect` to its right edge.
QLinearGradient ember(const QRectF &rect);

// `colors` spread evenly from `start` to `end`.
QLinearGradient evenGradient(const QList<QColor> &colors, QPointF start, QPointF end);

} // namespace ravlo::ui::Theme
