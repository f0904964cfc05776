/*
 * Shapes a string with QTextLayout and returns the glyph runs of its single line.
 */
#include "ShapedText.h"

#include <QTextLayout>

namespace ravlo::ui {

QList<QGlyphRun> shapedLine(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // One column more than the text has, so the line does not wrap.
        line.setNumColumns(int(text.size()) + 1);
        // Raising the line by its ascent puts the baseline at y 0.
        line.setPosition(QPointF(0, -line.ascent()));
    }
    layout.endLayout();
    return line.isValid() ? line.glyphRuns() : QList<QGlyphRun>();
}

} // namespace ravlo::ui
