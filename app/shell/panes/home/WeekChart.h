#pragma once

#include "WeekFigures.h"

#include <QList>
#include <QWidget>

namespace ravlo::ui {
class MotionAnimation;
}

namespace ravlo::shell {

// One day of the week chart: a capsule bar 12 wide standing on the day's label, 7 apart, both
// centred in the column and resting on its bottom edge. The bar's height is week::barHeight()
// at the column's growth; today's bar is filled top to bottom with the OKLab gradient of #FFB45A
// and #FF6E4A (8 colours per segment), the others white at 0.22; the label is 10-point
// semibold white, at 0.9 for today and 0.45 for the other days. For assistive technology the
// column is one element named "N words".
class DayColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBarWidth = 12;
    static constexpr int kLabelGap = 7;

    DayColumn(bool today, QWidget *parent = nullptr);

    const DayFigure &figure() const { return figure_; }
    int peak() const { return peak_; }
    bool isToday() const { return today_; }
    // 0 before the bar has grown, 1 once it has; in between while it grows.
    double growth() const { return growth_; }
    // The bar's height now, in points.
    double barHeight() const;
    // The bar's rectangle in the column.
    QRectF barRect() const;

    void setFigure(const DayFigure &figure, int peak);
    // Grows the bar from where it stands to its full height on Motion::smooth after `delay`
    // seconds.
    void grow(double delaySeconds);

    static QFont labelFont();
    static QString accessibleText(int words);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setGrowth(double growth);

    bool today_;
    DayFigure figure_;
    int peak_ = 1;
    double growth_ = 0;
    ui::MotionAnimation *growing_ = nullptr;
};

// The last seven days as bars, oldest on the left, today on the right: seven day columns 9
// apart in a frame 150 high, resting on its bottom. Once grown, the bars rise one after the
// other, each on Motion::smooth delayed by its position × 0.04 s.
class WeekChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 150;
    static constexpr int kSpacing = 9;
    static constexpr double kStagger = 0.04; // seconds per position

    explicit WeekChart(QWidget *parent = nullptr);

    // Shows `days` (seven, today last) on their peak; the bars keep their growth.
    void setDays(const QList<DayFigure> &days);
    const QList<DayFigure> &days() const { return days_; }
    int peak() const { return peak_; }
    // Starts the rise of the bars (once).
    void grow();
    bool grown() const { return grown_; }
    const QList<DayColumn *> &columns() const { return columns_; }

private:
    QList<DayFigure> days_;
    int peak_ = 1;
    bool grown_ = false;
    QList<DayColumn *> columns_;
};

} // namespace ravlo::shell
