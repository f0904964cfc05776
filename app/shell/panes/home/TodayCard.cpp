/*
 * Stacks the card from back to front: the widget paints a shadow and a dark base, the aura child
 * lies above them, and the Face child lays the veil over the aura and carries the texts and the
 * chart. Base, clip and veil share one radius and one rectangle, the widget's rect less
 * shadowMargins(), so their edges coincide. The constructor builds the children, and resizeEvent()
 * places the two layers by hand because the card itself has no layout. The rate and the hint start
 * empty and are reached through the header's accessors.
 */
#include "TodayCard.h"

#include "WeekChart.h"
#include "WordCount.h"

#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraField.h>
#include <ui/widgets/text/TextLine.h>

#include <QGraphicsEffect>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace ravlo::shell {
namespace {

constexpr double kShadowOpacity = 0.16;
constexpr double kShadowRadius = 22;
constexpr double kShadowDown = 10;
constexpr double kVeilLeading = 0.865;
constexpr double kVeilTrailing = 0.1;

// Base and veil both take this colour, so where the veil is dense the aura sinks into the base.
QColor night(double opacity)
{
    QColor color = ui::Palette::night.resolve(true);
    color.setAlphaF(float(opacity));
    return color;
}

// Draws its widget's picture inside the card's rounded rectangle only, with smooth corners: the
// aura is a child widget, and a child cannot clip itself to a curve.
class RoundedClip final : public QGraphicsEffect {
public:
    explicit RoundedClip(double radius) : radius_(radius) {}

protected:
    void draw(QPainter *painter) override
    {
        QPoint offset;
        // `offset` receives the place of the picture's top left corner in the painter's logical
        // coordinates, which both the brush and the filled shape need.
        const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        QBrush brush(picture);
        // A texture brush tiles from the painter's origin, not from the shape it fills: without
        // this shift a picture at offset (5, 5) would be drawn 5 off and wrap round at its edges.
        brush.setTransform(QTransform::fromTranslate(offset.x(), offset.y()));
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(ui::roundedRect(QRectF(offset, picture.deviceIndependentSize()), radius_), brush);
        painter->restore();
    }

private:
    double radius_;
};

// The veil over the aura, and the holder of the card's content.
class Face final : public QWidget {
public:
    explicit Face(QWidget *parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient veil(0, 0, width(), 0);
        veil.setColorAt(0, night(kVeilLeading));
        veil.setColorAt(1, night(kVeilTrailing));
        painter.fillPath(ui::roundedRect(QRectF(rect()), TodayCard::kRadius), veil);
    }
};

ui::TextLine *whiteLine(const QString &text, const QFont &font, double opacity, QWidget *parent)
{
    return new ui::TextLine(text, font, ui::ColorPair(ui::Rgb{0xFFFFFF, float(opacity)}), parent);
}

} // namespace

// Siblings stack in the order they are created, so `face_` has to come after `aura_` to lie above
// it.
TodayCard::TodayCard(QWidget *parent) : QWidget(parent), aura_(new ui::AuraField(this)), face_(new Face(this))
{
    ui::ThemeMode::forceDark(this);
    setContentsMargins(shadowMargins());
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    aura_->setMood(ui::AuraMood::Calm);
    aura_->setEnergy(0);
    aura_->setSpeed(kSpeed);
    aura_->setGrain(true);
    aura_->setFrameRate(kFrameRate);
    aura_->setGraphicsEffect(new RoundedClip(kRadius));
    aura_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The accessors dereference pointers that are null until this call, so it has to run before
    // the constructor ends.
    makeContent();
    resize(QSize(640, kHeight).grownBy(shadowMargins()));
}

void TodayCard::makeContent()
{
    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(kColumnSpacing);
    text->addWidget(whiteLine(QStringLiteral("Today"), ui::Typo::captionStrong.font(), 0.6, face_));
    count_ = new WordCount(face_);
    text->addWidget(count_);
    rate_ = whiteLine(QString(), ui::uiFont(13, QFont::Medium), 0.72, face_);
    text->addWidget(rate_);
    // Takes the spare height of the column, which pushes the hint to the bottom.
    text->addStretch(1);
    hint_ = whiteLine(QString(), ui::uiFont(12, QFont::Medium), 0.62, face_);
    text->addWidget(hint_);

    chart_ = new WeekChart(face_);
    auto *row = new QHBoxLayout(face_);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kRowSpacing);
    row->addLayout(text, 0);
    row->addStretch(1);
    row->addWidget(chart_, 0, Qt::AlignBottom);
}

// The shadow falls 10 lower than the card, so that much room moves from the top margin to the
// bottom one: a reach of 44 would give 34 above and 54 below, still 88 together.
QMargins TodayCard::shadowMargins()
{
    const int reach = int(std::ceil(ui::blurReach(kShadowRadius)));
    const int down = int(std::ceil(kShadowDown));
    return {reach, reach - down, reach, reach + down};
}

QRectF TodayCard::cardRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins()));
}

void TodayCard::setListening(bool listening)
{
    aura_->setMood(listening ? ui::AuraMood::Listening : ui::AuraMood::Calm);
}

QSize TodayCard::sizeHint() const
{
    return QSize(640, kHeight).grownBy(shadowMargins());
}

QSize TodayCard::minimumSizeHint() const
{
    return QSize(face_->minimumSizeHint().width(), kHeight).grownBy(shadowMargins());
}

void TodayCard::resizeEvent(QResizeEvent *event)
{
    // The layers' own coordinates then start at the card's corner, which lets Face paint its whole
    // rect().
    const QRect card = rect().marginsRemoved(shadowMargins());
    aura_->setGeometry(card);
    face_->setGeometry(card);
    QWidget::resizeEvent(event);
}

void TodayCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ui::roundedRect(cardRect(), kRadius);
    // The shadow goes first so that the base covers the part of it under the card.
    ui::drawShadow(painter, shape, QColor::fromRgbF(0, 0, 0, float(kShadowOpacity)), kShadowRadius,
                   QPointF(0, kShadowDown));
    painter.fillPath(shape, ui::Palette::night.resolve(true));
}

} // namespace ravlo::shell
