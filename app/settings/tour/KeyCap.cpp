#include "KeyCap.h"

#include <text/TextClusters.h>
#include <ui/motion/Motion.h>
#include <ui/motion/MotionValue.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/ColorPair.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/surfaces/RoundedShadowEffect.h>

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace ravlo::settings {
namespace {

constexpr double kPadding = 20; // beside the label
constexpr double kMinWidth = 72;
constexpr double kMinHeight = 60;
constexpr double kRadius = 14;

// The look at rest (up) and pressed (down); a press in motion is drawn in between.
struct Look {
    double rim;          // of the body, showing below the top
    double shadowAlpha;  // black
    double shadowRadius; // blur
    double shadowOffset; // down
};
constexpr Look kUp{4, 0.3, 14, 8};
constexpr Look kDown{1, 0.18, 6, 3};

double mix(double up, double down, double amount)
{
    return up + (down - up) * amount;
}

} // namespace

KeyCap::KeyCap(const QString &label, bool down, QWidget *parent)
    : QWidget(parent), label_(label), down_(down), press_(new ui::MotionValue(down ? 1 : 0, ui::Motion::snappy, this)),
      shadow_(new ui::RoundedShadowEffect(this))
{
    setGraphicsEffect(shadow_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(press_, &ui::MotionValue::valueChanged, this, &KeyCap::refresh);
    refresh();
}

void KeyCap::setDown(bool down, bool animated)
{
    down_ = down;
    if (animated)
        press_->animateTo(down ? 1 : 0);
    else
        press_->setNow(down ? 1 : 0);
}

double KeyCap::labelSize(const QString &label)
{
    return TextClusters::count(label) < 3 ? 24 : 18;
}

QFont KeyCap::labelFont() const
{
    return ui::uiFont(labelSize(label_), QFont::DemiBold, true);
}

double KeyCap::pressAmount() const
{
    return press_->value();
}

QSizeF KeyCap::keySize() const
{
    const QFontMetricsF metrics(labelFont());
    return {std::max(metrics.horizontalAdvance(label_) + 2 * kPadding, kMinWidth),
            std::max(metrics.height(), kMinHeight)};
}

QSize KeyCap::sizeHint() const
{
    const QSizeF key = keySize();
    return {int(std::ceil(key.width())), int(std::ceil(key.height() + kTravel))};
}

QRectF KeyCap::keyRect() const
{
    const QSizeF key = keySize();
    return {(width() - key.width()) / 2, 0, key.width(), key.height()};
}

QRectF KeyCap::drawnKeyRect() const
{
    return keyRect().translated(0, kTravel * pressAmount());
}

QRectF KeyCap::topRect() const
{
    return drawnKeyRect().adjusted(0, 0, 0, -mix(kUp.rim, kDown.rim, pressAmount()));
}

// The shadow follows the press; the effect centres its shape in the widget, so the key's place
// below that centre goes into the shadow's offset.
void KeyCap::refresh()
{
    const double amount = pressAmount();
    const QSizeF key = keySize();
    const double belowCentre = kTravel * amount - kTravel / 2;
    shadow_->setShadow(key, kRadius, ui::rgb(0x000000, mix(kUp.shadowAlpha, kDown.shadowAlpha, amount)),
                       mix(kUp.shadowRadius, kDown.shadowRadius, amount),
                       QPointF(0, mix(kUp.shadowOffset, kDown.shadowOffset, amount) + belowCentre));
    update();
}

void KeyCap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillPath(ui::roundedRect(drawnKeyRect(), kRadius), ui::rgb(0xD6D5D0));
    painter.fillPath(ui::roundedRect(topRect(), kRadius), ui::rgb(0xFBFBFA));
    // The label is centred in the whole key, so the rim below the top shows under it.
    painter.setFont(labelFont());
    painter.setPen(ui::rgb(0x18181B));
    painter.drawText(drawnKeyRect(), Qt::AlignCenter | Qt::TextSingleLine, label_);
}

} // namespace ravlo::settings
