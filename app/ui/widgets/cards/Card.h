#pragma once

#include <QMargins>
#include <QWidget>

class QPainter;

namespace ravlo::ui {

// The card surface behind a group of content: a rounded rectangle filled with the surface
// colour, with two soft shadows below it in the day look (none at night), and a half-point
// edge drawn along its inside over the content (hairline at night, an almost invisible black by
// day). The card adds no inset: callers pad their content themselves.
//
// As a container: lay the content out on the Card (setLayout, or children placed inside
// cardRect()); the edge stays above every child. The widget is larger than the card it shows:
// shadowMargins() on each side hold the day shadow, whatever the look (so a change of look never
// moves anything), and the widget's contents margins are set to them, so a layout on the card
// fills exactly the card. Size a Card with sizeForCard(); in a layout of several cards, subtract
// the margins from the spacing (or let the shadows overlap with a negative spacing).
//
// Views that draw cards themselves (rows of a list, say) call paintSurface() before their
// content and paintEdge() after it, with the same rectangle; the shadow then needs the same room
// around the rectangle inside the view.
class Card : public QWidget {
    Q_OBJECT
public:
    explicit Card(double radius = 16, QWidget *parent = nullptr);

    double radius() const { return radius_; }
    void setRadius(double radius);

    // The room the day shadow takes beyond the card: its blur reach on each side, moved down by
    // its offset.
    static QMargins shadowMargins();
    // The widget size that shows a card of `cardSize`.
    static QSize sizeForCard(QSize cardSize);
    // The card's rectangle in the widget: the widget less the shadow margins.
    QRectF cardRect() const;

    // The surface and its shadows (day only), for `rect`.
    static void paintSurface(QPainter &painter, const QRectF &rect, double radius, bool dark);
    // The inside edge, for `rect`: drawn after the content.
    static void paintEdge(QPainter &painter, const QRectF &rect, double radius, bool dark);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    double radius_;
    QWidget *edge_ = nullptr;
};

} // namespace ravlo::ui
