/*
 * Draws a small key cap whose size is worked out from its text. The measuring in sizeHint and the
 * painting take the same font and label, so the space the layout reserves fits what is drawn.
 */
#include "EscapeCap.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace ravlo::settings {
namespace {

constexpr double kPadding = 14;
constexpr int kHeight = 30;
constexpr double kRadius = 9;

QFont capFont()
{
    return ui::uiFont(13, QFont::DemiBold, true);
}

} // namespace

EscapeCap::EscapeCap(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label());
}

QString EscapeCap::label() const
{
    return QStringLiteral("esc");
}

QSize EscapeCap::sizeHint() const
{
    const double text = QFontMetricsF(capFont()).horizontalAdvance(label());
    // Rounded up so the cap is never narrower than its text and padding: a text 22.3 wide needs
    // 50.3 and gets 51.
    return {int(std::ceil(text + 2 * kPadding)), kHeight};
}

void EscapeCap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ui::Palette::well.on(this));
    painter.drawPath(ui::roundedRect(QRectF(rect()), kRadius));
    painter.setFont(capFont());
    painter.setPen(ui::Palette::ink2.on(this));
    painter.drawText(QRectF(rect()), Qt::AlignCenter, label());
}

} // namespace ravlo::settings
