/*
 * Sizes a key from its label's font metrics and paints it as two stacked rounded rectangles with
 * the text on the upper one. A setter that changes something ends in refresh(), which hands the
 * size and colour to the shadow effect and asks for layout and repaint. keySize() feeds the size
 * hint, the painted key and the shadow, so the three agree.
 */
#include "Keycap.h"

#include "RoundedShadowEffect.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::ui {
namespace {

struct Metrics {
    FontToken font;
    double padding;   // beside the label
    double minWidth;  // of the padded label
    double minHeight; // of the padded label
    double lip;       // the edge showing below the face
    double radius;    // of both layers
    double shadowRadius;
    double shadowOffset; // down
};

constexpr Metrics kSmall{Typo::key, 7, 26, 22, 2, 6, 1.5, 1};
constexpr Metrics kLarge{FontToken{24, QFont::DemiBold, true}, 20, 76, 64, 4, 14, 14, 8};

const Metrics &metrics(bool large)
{
    return large ? kLarge : kSmall;
}

struct Colors {
    QColor label;
    QColor face;
    QColor edge;
};

// Called at each paint, so Surface takes what the palette gives for the widget at that moment;
// Dark and Light ignore the widget.
Colors colors(Keycap::Style style, const QWidget *widget)
{
    switch (style) {
    case Keycap::Style::Dark:
        return {rgb(0xFFFFFF), rgb(0xFFFFFF, 0.14), rgb(0x000000, 0.4)};
    case Keycap::Style::Light:
        return {rgb(0x18181B), rgb(0xFBFBFA), rgb(0xD6D5D0)};
    case Keycap::Style::Surface:
        break;
    }
    return {Palette::ink.on(widget), Palette::surface.on(widget), Palette::hairline.on(widget)};
}

QColor shadowColor(Keycap::Style style)
{
    return rgb(0x000000, style == Keycap::Style::Light ? 0.25 : 0.06);
}

} // namespace

Keycap::Keycap(const QString &label, Style style, bool large, QWidget *parent)
    : QWidget(parent), label_(label), style_(style), large_(large), shadow_(new RoundedShadowEffect(this))
{
    setGraphicsEffect(shadow_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label_);
    refresh();
}

void Keycap::setLabel(const QString &label)
{
    if (label == label_)
        return;
    label_ = label;
    setAccessibleName(label_);
    refresh();
}

void Keycap::setStyle(Style style)
{
    if (style == style_)
        return;
    style_ = style;
    refresh();
}

void Keycap::setLarge(bool large)
{
    if (large == large_)
        return;
    large_ = large;
    refresh();
}

QSizeF Keycap::keySize() const
{
    const Metrics &m = metrics(large_);
    const QFontMetricsF fm(m.font.font());
    // A small key with a label 10 wide needs 10 + 2 × 7 = 24 and is raised to 26. The lip is added
    // after the minimum height, so a face of 22 makes a key of 24.
    const double width = std::max(fm.horizontalAdvance(label_) + 2 * m.padding, m.minWidth);
    const double height = std::max(fm.height(), m.minHeight);
    return {width, height + m.lip};
}

QSize Keycap::sizeHint() const
{
    const QSizeF size = keySize();
    // Rounded up so that a fractional key fits: 31.4 gives 32, and keyRect() leaves 0.3 at each
    // side.
    return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
}

QRectF Keycap::keyRect() const
{
    QRectF key(QPointF(0, 0), keySize());
    key.moveCenter(QRectF(rect()).center());
    return key;
}

QRectF Keycap::faceRect() const
{
    return keyRect().adjusted(0, 0, 0, -metrics(large_).lip);
}

void Keycap::refresh()
{
    const Metrics &m = metrics(large_);
    // The effect centres this size in the widget as keyRect() does, so the shadow stays under the
    // key even when the widget is larger.
    shadow_->setShadow(keySize(), m.radius, shadowColor(style_), m.shadowRadius, QPointF(0, m.shadowOffset));
    updateGeometry();
    update();
}

void Keycap::paintEvent(QPaintEvent *)
{
    const Metrics &m = metrics(large_);
    const Colors c = colors(style_, this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillPath(roundedRect(keyRect(), m.radius), c.edge);
    // The face goes over the full edge and leaves the lip uncovered; the Dark face is translucent,
    // so the edge shows through it.
    p.fillPath(roundedRect(faceRect(), m.radius), c.face);
    p.setFont(m.font.font());
    p.setPen(c.label);
    p.drawText(faceRect(), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

} // namespace ravlo::ui
