#include "Typo.h"

#include <QGuiApplication>
#include <QScreen>

namespace ravlo::ui {
namespace {

// Logical dots per inch of the primary screen: the resolution Qt turns point sizes into pixels
// with. Without a screen, Qt's own default of 96.
double fontDpi()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        return screen->logicalDotsPerInchY();
    return 96.0;
}

} // namespace

double qtPointSize(double size)
{
    return size * 72.0 / fontDpi();
}

QFont FontToken::font() const
{
    return uiFont(size, weight, rounded);
}

QFont uiFont(double size, QFont::Weight weight, bool rounded, double tracking)
{
    QFont font(QString::fromLatin1(rounded ? kRoundedFamily : kSystemFamily));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(qtPointSize(size));
    font.setWeight(weight);
    font.setKerning(true);
    if (tracking != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return font;
}

} // namespace ravlo::ui
