#include "Card.h"

#include <ui/paint/Blur.h>
#include <ui/paint/Shadow.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/ThemeMode.h>

#include <QChildEvent>
#include <QPainter>

#include <cmath>
#include <list>
#include <mutex>

namespace ravlo::ui {
namespace {

// The day shadows, inner first: (opacity of black, blur radius, offset down).
struct CardShadow {
    double opacity;
    double radius;
    double down;
};
constexpr CardShadow kShadows[] = {{0.04, 1, 1}, {0.05, 14, 6}};

constexpr double kEdgeWidth = 0.5;

// The edge, painted by a child kept above the card's other children, so it lies over the content
// as the card's own last layer. Clicks pass through it.
class CardEdge final : public QWidget {
public:
    explicit CardEdge(Card *card) : QWidget(card), card_(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        Card::paintEdge(painter, card_->cardRect(), card_->radius(), ThemeMode::isDark(this));
    }

private:
    Card *card_;
};

} // namespace

Card::Card(double radius, QWidget *parent) : QWidget(parent), radius_(radius)
{
    edge_ = new CardEdge(this);
    setContentsMargins(shadowMargins());
}

void Card::setRadius(double radius)
{
    if (radius == radius_)
        return;
    radius_ = radius;
    update();
    edge_->update();
}

QMargins Card::shadowMargins()
{
    QMargins margins;
    for (const CardShadow &shadow : kShadows) {
        const int reach = int(std::ceil(blurReach(shadow.radius)));
        const int down = int(std::ceil(shadow.down));
        margins.setLeft(std::max(margins.left(), reach));
        margins.setRight(std::max(margins.right(), reach));
        margins.setTop(std::max(margins.top(), reach - down));
        margins.setBottom(std::max(margins.bottom(), reach + down));
    }
    return margins;
}

QSize Card::sizeForCard(QSize cardSize)
{
    return cardSize.grownBy(shadowMargins());
}

QRectF Card::cardRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins()));
}

void Card::paintSurface(QPainter &painter, const QRectF &rect, double radius, bool dark)
{
    const QPainterPath shape = roundedRect(rect, radius);
    if (!dark) {
        for (const CardShadow &shadow : kShadows)
            drawShadow(painter, shape, rgb(0x000000, shadow.opacity), shadow.radius, QPointF(0, shadow.down));
    }
    painter.fillPath(shape, Palette::surface.resolve(dark));
}

namespace {

// The edge's shape for a card rectangle and radius. A card's edge is drawn again with every
// repaint of what it holds, and cutting the stroke out of the shape is path clipping: the shapes
// of the last few cards are kept.
QPainterPath edgeShape(const QRectF &rect, double radius)
{
    struct Kept {
        QRectF rect;
        double radius;
        QPainterPath shape;
    };
    static constexpr std::size_t kKept = 16;
    static std::mutex mutex; // painting may happen on any thread that draws into an image
    static std::list<Kept> kept;
    const std::lock_guard lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->rect == rect && it->radius == radius) {
            kept.splice(kept.begin(), kept, it);
            return kept.front().shape;
        }
    kept.push_front({rect, radius, insideStroke(roundedRect(rect, radius), kEdgeWidth)});
    if (kept.size() > kKept)
        kept.pop_back();
    return kept.front().shape;
}

} // namespace

void Card::paintEdge(QPainter &painter, const QRectF &rect, double radius, bool dark)
{
    const QColor color = dark ? Palette::hairline.resolve(true) : rgb(0x000000, 0.04);
    painter.fillPath(edgeShape(rect, radius), color);
}

bool Card::event(QEvent *event)
{
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished) {
        QObject *child = static_cast<QChildEvent *>(event)->child();
        if (edge_ && child != edge_ && child->isWidgetType())
            edge_->raise();
    }
    return QWidget::event(event);
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSurface(painter, cardRect(), radius_, ThemeMode::isDark(this));
}

void Card::resizeEvent(QResizeEvent *event)
{
    edge_->setGeometry(rect());
    QWidget::resizeEvent(event);
}

} // namespace ravlo::ui
