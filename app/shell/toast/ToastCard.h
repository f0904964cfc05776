#pragma once

#include <QPainterPath>
#include <QWidget>

namespace ravlo::shell {

// The learned-word toast's card: a night glass surface (GlassSurface) in a rounded rectangle of
// radius 22 that fills the widget; the view lays the mark, the words and the button out on it.
class ToastCard : public QWidget {
    Q_OBJECT
public:
    explicit ToastCard(QWidget *parent = nullptr);

    // The card's outline in its own coordinates.
    QPainterPath outline() const;

    static constexpr double kCornerRadius = 22; // points

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace ravlo::shell
