#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QStringView>

class QPainter;

// The symbols of the interface. Views name a symbol by its system symbol name ("checkmark",
// "mic.fill", "chevron.up.chevron.down", ...); on Linux each name is drawn as one glyph of the
// Material Icons font (family "Material Icons", from fonts-material-design-icons-iconfont),
// chosen to look like the named symbol. Each glyph is designed in a square as wide and high as
// the font's em, with the baseline at its bottom edge: a symbol of N points takes an N-point
// square.
//
// Sizes are design points, as for every font of the interface (see Typo.h): a symbol of N points
// is N logical pixels high whatever the screen's font resolution. Material Icons has
// a single weight, and every weight draws its regular outline: Qt would fake a bolder face by
// thickening the outline, but only below 64 pixels, and that fills the counters of the filled
// glyphs ("memorychip", "globe", "text.bubble.fill"). The weight arguments keep the weight the
// design names at the call site.
//
// All functions are reentrant; drawSymbol needs a QGuiApplication (for the font).
namespace ravlo::ui {

// The glyph of a symbol as text (one code point), or an empty string for an unknown name.
QString symbolGlyph(QStringView name);

// Whether the table has a glyph for the symbol name.
bool hasSymbol(QStringView name);

// Every symbol name of the table, in sorted order.
QStringList symbolNames();

// The Material Icons font at pointSize points, regular whatever the weight (see above). It
// draws no code point from another font.
QFont symbolFont(qreal pointSize, QFont::Weight weight = QFont::Normal);

// Draws the symbol `name` at pointSize points in `color`, its em square centred in `box`. The
// painter's state is left as it was. An unknown name draws nothing and logs one warning (in
// the category "ravlo.ui") the first time that name is drawn.
void drawSymbol(QPainter &painter, const QRectF &box, QStringView name, qreal pointSize, const QColor &color,
                QFont::Weight weight = QFont::DemiBold);

} // namespace ravlo::ui
