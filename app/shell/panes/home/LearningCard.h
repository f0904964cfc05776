#pragma once

#include <shell/panes/proof/WeeklySeries.h>

#include <QLocale>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <vector>

namespace ravlo::ui {
class Card;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

// The learning curve: the weekly fix rates with their gaps closed up (x = a value's position
// among the values, y from 0 to home::learningTop()), each at `growth` × its height (0 before
// the pane has grown, so the curve rises from the baseline), smoothed by the centripetal
// Catmull–Rom spline. Behind, the area down to the baseline in ember from 0.22 at the top to 0
// at the bottom; over it the curve, 2.5 wide with round caps, in the OKLab gradient of #FFB45A
// and #FF5A4E (8 colours per segment) from the leading to the trailing edge. No axes. The plot is
// the widget less half the line's width on every side, so the line is drawn whole.
class LearningChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    static constexpr double kLineWidth = 2.5;

    explicit LearningChart(QWidget *parent = nullptr);

    const std::vector<double> &values() const { return values_; }
    void setValues(std::vector<double> values);
    double growth() const { return growth_; }
    void setGrowth(double growth);

    // The points of `values` at `growth` in `plot`.
    static std::vector<QPointF> points(const std::vector<double> &values, double growth, const QRectF &plot);
    QRectF plotRect() const;
    // The curve through the points now, and the area under it.
    QPainterPath curve() const;
    QPainterPath area() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<double> values_;
    double growth_ = 0;
};

// The Home pane's "Fewer fixes each week" card: the title and the subtitle (home::learningSubtitle)
// 3 apart, then 14 below, with two or more values, the learning chart 96 high, else the
// explanation in callout, second ink, wrapped, in at least 96 of height. Padded 20 on a card of
// radius 18.
class LearningCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    static constexpr int kPadding = 20;
    static constexpr int kSpacing = 14;
    static constexpr int kTitleSpacing = 3;

    explicit LearningCard(QWidget *parent = nullptr);

    void setWeeks(const WeeklySeries &weeks, const QLocale &locale);
    void setGrowth(double growth);

    QString subtitle() const;
    // The explanation while fewer than two values are known; null while the chart shows.
    ui::TextBlock *emptyText() const;
    // The chart while two or more values are known; null otherwise.
    LearningChart *chart() const;

    static QString emptyMessage();

private:
    ui::Card *card_;
    ui::TextBlock *subtitle_;
    ui::TextBlock *empty_;
    LearningChart *chart_;
};

} // namespace ravlo::shell
