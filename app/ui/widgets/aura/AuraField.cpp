/*
 * Connects the widget to its two helpers: AuraLayers supplies the blended picture and AuraTicker
 * the frames. Either one's signal, like most setters, just asks for a repaint, and paintEvent()
 * computes the picture from the current time and settings. No picture is kept between paints.
 */
#include "AuraField.h"

#include "AuraLayers.h"
#include "AuraTicker.h"
#include "GrainOverlay.h"

#include <QPainter>

#include <cmath>

namespace ravlo::ui {
namespace {

// About one frame every 33 ms.
constexpr double kDefaultFrameRate = 30;
// Device pixels of the field for each pixel of its rendered picture, and the smallest picture.
constexpr double kFieldPixelsPerSample = 8;
constexpr int kFieldFewestSamples = 6;

} // namespace

// Both helpers are created with the widget as parent.
AuraField::AuraField(QWidget *parent)
    : QWidget(parent), layers_(new AuraLayers(AuraMood::Calm, this)), ticker_(new AuraTicker(this, kDefaultFrameRate))
{
    // Qt then skips clearing the background, which is sound as long as paintEvent() covers the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(layers_, &AuraLayers::changed, this, qOverload<>(&QWidget::update));
    // update() merges requests, so a fade step and a frame arriving together cost one paint.
    connect(ticker_, &AuraTicker::frame, this, qOverload<>(&QWidget::update));
}

AuraField::~AuraField() = default;

AuraMood AuraField::mood() const
{
    return layers_->mood();
}

void AuraField::setMood(AuraMood mood)
{
    // Before its first picture there is nothing on screen to fade from.
    layers_->setMood(mood, drawn_);
}

void AuraField::setEnergy(double energy)
{
    energy_ = energy;
    update();
}

void AuraField::setSpeed(double speed)
{
    speed_ = speed;
    update();
}

void AuraField::setGrain(bool grain)
{
    grain_ = grain;
    update();
}

void AuraField::setFrozenAt(std::optional<double> seconds)
{
    frozenAt_ = seconds;
    ticker_->setFrozen(seconds.has_value());
    update();
}

double AuraField::frameRate() const
{
    return ticker_->frameRate();
}

void AuraField::setFrameRate(double framesPerSecond)
{
    ticker_->setFrameRate(framesPerSecond);
}

bool AuraField::isAnimating() const
{
    return ticker_->isRunning();
}

long long AuraField::frameCount() const
{
    return ticker_->frameCount();
}

QSize AuraField::pictureSize(QSizeF area)
{
    const auto samples = [](double pixels) {
        // Rounds up and keeps a minimum: 200 pixels give 25 samples, while 30 give ceil(3.75) = 4,
        // raised to 6.
        return std::max(kFieldFewestSamples, int(std::ceil(pixels / kFieldPixelsPerSample)));
    };
    return {samples(area.width()), samples(area.height())};
}

void AuraField::paintEvent(QPaintEvent *)
{
    drawn_ = true;
    QPainter painter(this);
    const QRectF area = rect();
    const double tau = AuraTicker::timeSeconds(frozenAt_) * speed_;
    // Scaled to device pixels first: 100 logical pixels at a ratio of 2 are 200, so 25 samples.
    const QImage picture = layers_->picture(pictureSize(area.size() * devicePixelRatioF()), tau, energy_);
    // Without smooth scaling the samples would show as blocks.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(area, picture);
    if (grain_)
        drawGrainOverlay(painter, area, kGrainOpacity);
}

} // namespace ravlo::ui
