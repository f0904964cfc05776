#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QString>

namespace ravlo::ui {

// `text` shaped on one line in `font`, as QPainter::drawText(point, text) shapes it before it
// draws: the glyphs placed from a pen position at x 0 on the baseline at y 0. A view that draws
// the same text again and again keeps these and draws them with QPainter::drawGlyphRun() at its
// pen position, the same pixels without shaping again (shaping is most of what drawing text
// costs).
QList<QGlyphRun> shapedLine(const QString &text, const QFont &font);

} // namespace ravlo::ui
