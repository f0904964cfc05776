#include "AuraOrb.h"

#include "AuraLayers.h"
#include "AuraOrbCanvas.h"
#include "AuraTicker.h"

#include <ui/paint/Shapes.h>
#include <ui/tokens/ColorPair.h>

#include <QEvent>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravlo::ui {
namespace {

constexpr double kHaloSpan = 2.3;     // the halo's frame, in orb sizes
constexpr double kBodyEnergy = 0.3;   // the body's least energy
constexpr double kBodySpeed = 1.6;    // the body's time scale
constexpr double kTurnPerSecond = 14; // degrees
// The body's picture: one sample per this many device pixels, at least kOrbFewestSamples across.
// The body turns and is cut to a circle, so it is sampled finer than a flat field.
constexpr double kOrbPixelsPerSample = 3;
constexpr int kOrbFewestSamples = 8;

QSize bodyPictureSize(double pixels)
{
    const int side = std::max(kOrbFewestSamples, int(std::ceil(pixels / kOrbPixelsPerSample)));
    return {side, side};
}

} // namespace

AuraOrb::AuraOrb(QWidget *parent)
    : QWidget(parent), layers_(new AuraLayers(AuraMood::Calm, this)), ticker_(new AuraTicker(this, kFrameRate))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(layers_, &AuraLayers::changed, this, &AuraOrb::frame);
    connect(ticker_, &AuraTicker::frame, this, &AuraOrb::frame);
    followParent();
}

AuraOrb::~AuraOrb()
{
    delete canvas_.data();
}

AuraMood AuraOrb::mood() const
{
    return layers_->mood();
}

void AuraOrb::setMood(AuraMood mood)
{
    // Before its first picture there is nothing on screen to fade from.
    layers_->setMood(mood, drawn_);
    frame();
}

void AuraOrb::setLevel(double level)
{
    level_ = level;
    placeCanvas();
    frame();
}

void AuraOrb::setOrbSize(double points)
{
    size_ = std::max(points, 0.0);
    updateGeometry();
    placeCanvas();
    frame();
}

void AuraOrb::setFrozenAt(std::optional<double> seconds)
{
    frozenAt_ = seconds;
    ticker_->setFrozen(seconds.has_value());
    frame();
}

void AuraOrb::setOpacity(double opacity)
{
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    frame();
}

bool AuraOrb::isAnimating() const
{
    return ticker_->isRunning();
}

long long AuraOrb::frameCount() const
{
    return ticker_->frameCount();
}

QSize AuraOrb::sizeHint() const
{
    const int side = int(std::ceil(size_));
    return {side, side};
}

double AuraOrb::breath(double t)
{
    const double d = std::fmod(t, 10.0);
    if (d < 4.0)
        return 0.5 - 0.5 * std::cos(std::numbers::pi * d / 4.0);
    return 0.5 + 0.5 * std::cos(std::numbers::pi * (d - 4.0) / 6.0);
}

double AuraOrb::haloScale(double b, double level)
{
    return 1.0 + 0.05 * b + 0.32 * level;
}

QRectF AuraOrb::orbFrame() const
{
    const QPointF center = QRectF(rect()).center();
    return {center.x() - size_ / 2, center.y() - size_ / 2, size_, size_};
}

double AuraOrb::now() const
{
    return AuraTicker::timeSeconds(frozenAt_);
}

void AuraOrb::frame()
{
    if (canvas_)
        canvas_->update();
    else
        update();
}

void AuraOrb::paintOrb(QPainter &painter, QPointF center) const
{
    const double t = now();
    if (opacity_ >= 1.0) {
        paintLayers(painter, center, t);
        return;
    }
    // A translucent orb is the whole orb made translucent: its layers are drawn together into a
    // picture first, which is then drawn at the opacity, so they do not show through each other.
    const double side = std::ceil(kHaloSpan * size_ * haloScale(1.0, std::max(level_, 1.0))) + 2;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage picture(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    {
        QPainter layers(&picture);
        paintLayers(layers, QPointF(side / 2, side / 2), t);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity_);
    painter.drawImage(QPointF(center.x() - side / 2, center.y() - side / 2), picture);
    painter.restore();
}

void AuraOrb::paintLayers(QPainter &painter, QPointF center, double t) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    paintHalo(painter, center, t);
    paintBody(painter, center, t);
    paintHighlight(painter, center);
}

void AuraOrb::paintHalo(QPainter &painter, QPointF center, double t) const
{
    const double side = kHaloSpan * size_ * haloScale(breath(t), level_);
    const QRectF frame(center.x() - side / 2, center.y() - side / 2, side, side);
    const QColor tint = auraTint(mood());
    const auto faded = [&tint](double opacity) {
        QColor c = tint;
        c.setAlphaF(float(opacity));
        return c;
    };
    painter.setPen(Qt::NoPen);
    painter.setBrush(ellipticalGradient(frame, {{0.0, faded(0.55)}, {0.25, faded(0.14)}, {0.5, faded(0.0)}}));
    painter.drawEllipse(frame);
}

void AuraOrb::paintBody(QPainter &painter, QPointF center, double t) const
{
    const double scale = 1.0 + 0.08 * level_;
    const double pixels = size_ * scale * devicePixelRatioF();
    const double tau = t * kBodySpeed;
    const QImage picture = layers_->picture(bodyPictureSize(pixels), tau, std::max(level_, kBodyEnergy));

    // The field fills the orb's square, turned about its centre; the circle cut from it is the
    // same whatever the turn, so the turn goes into the texture's placement alone.
    QTransform placement;
    placement.translate(center.x(), center.y());
    placement.scale(scale, scale);
    placement.rotate(std::fmod(t, 360.0) * kTurnPerSecond);
    placement.translate(-size_ / 2, -size_ / 2);
    placement.scale(size_ / picture.width(), size_ / picture.height());
    QBrush texture(picture);
    texture.setTransform(placement);

    const double diameter = size_ * scale;
    painter.setPen(Qt::NoPen);
    painter.setBrush(texture);
    painter.drawEllipse(QRectF(center.x() - diameter / 2, center.y() - diameter / 2, diameter, diameter));
}

void AuraOrb::paintHighlight(QPainter &painter, QPointF center) const
{
    const QRectF frame(center.x() - size_ / 2, center.y() - size_ / 2, size_, size_);
    const QPointF spot(frame.left() + 0.36 * frame.width(), frame.top() + 0.28 * frame.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ellipticalGradient(frame, spot, {{0.0, rgb(0xFFFFFF, 0.55)}, {0.42, rgb(0xFFFFFF, 0.0)}}));
    painter.drawEllipse(frame);
}

void AuraOrb::paintEvent(QPaintEvent *)
{
    drawn_ = true;
    if (canvas_)
        return; // drawn by the canvas
    QPainter painter(this);
    paintOrb(painter, orbFrame().center());
}

bool AuraOrb::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        followParent();
        break;
    case QEvent::Move:
    case QEvent::Resize:
        placeCanvas();
        break;
    case QEvent::Show:
        if (canvas_) {
            placeCanvas();
            canvas_->show();
        }
        break;
    case QEvent::Hide:
        if (canvas_)
            canvas_->hide();
        break;
    case QEvent::ZOrderChange:
        if (canvas_)
            canvas_->stackUnder(this);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Keeps the canvas in the orb's parent: made there on the first parent, moved with the orb to
// a new one, and dropped when the orb has none.
void AuraOrb::followParent()
{
    QWidget *parent = parentWidget();
    if (!parent || isWindow()) {
        delete canvas_.data();
        return;
    }
    if (!canvas_)
        canvas_ = new AuraOrbCanvas(this, parent);
    else if (canvas_->parentWidget() != parent)
        canvas_->setParent(parent);
    placeCanvas();
    canvas_->stackUnder(this);
    canvas_->setVisible(isVisibleTo(parent));
}

void AuraOrb::placeCanvas()
{
    if (!canvas_)
        return;
    // As large as the halo gets over a breath at this level (at least at level 1), so that it
    // need not move with every frame; the swollen body stays well inside.
    const double reach = kHaloSpan * size_ * haloScale(1.0, std::max(level_, 1.0));
    const int side = int(std::ceil(reach)) + 2;
    const QPoint center = geometry().center();
    canvas_->setGeometry(center.x() - side / 2, center.y() - side / 2, side, side);
}

} // namespace ravlo::ui
