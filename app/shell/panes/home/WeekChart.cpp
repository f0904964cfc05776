/*
 * Draws a week of word counts as bars on a common scale. WeekChart::setDays() finds the peak of
 * the days and hands it to the columns with their figures; WeekChart::grow() starts the staggered
 * rise, after which each column animates its own growth. Figures and growth are independent, so
 * new days can arrive before, during or after the rise, and a bar's height is worked out from both
 * at paint time.
 */
#include "WeekChart.h"

#include <ui/motion/Motion.h>
#include <ui/motion/MotionAnimation.h>
#include <ui/paint/Shapes.h>
#include <ui/tokens/OKLab.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/Typo.h>

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>

#include <array>
#include <cmath>

namespace ravlo::shell {
namespace {

constexpr int kChartDays = 7;
constexpr double kOtherBarOpacity = 0.22;
constexpr double kTodayLabelOpacity = 0.9;
constexpr double kOtherLabelOpacity = 0.45;

// Today's bar colours, made once.
const QList<QColor> &todayColors()
{
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 2> hexes{0xFFB45A, 0xFF6E4A};
        return ui::OKLab::stops(hexes, 8);
    }();
    return colors;
}

QColor white(double opacity)
{
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

} // namespace

DayColumn::DayColumn(bool today, QWidget *parent) : QWidget(parent), today_(today)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(accessibleText(0));
}

QFont DayColumn::labelFont()
{
    return ui::uiFont(10, QFont::DemiBold);
}

QString DayColumn::accessibleText(int words)
{
    return QString::number(words) + QStringLiteral(" words");
}

double DayColumn::barHeight() const
{
    return week::barHeight(figure_.words, peak_, growth_);
}

// The bar's foot is fixed and its top moves up as it grows. In a column 150 high the tallest bar,
// 120, and the gap of 7 leave 23 for the label's line.
QRectF DayColumn::barRect() const
{
    const double labelHeight = QFontMetricsF(labelFont()).height();
    const double bottom = height() - labelHeight - kLabelGap;
    const double h = barHeight();
    return QRectF((width() - kBarWidth) / 2, bottom - h, kBarWidth, h);
}

void DayColumn::setFigure(const DayFigure &figure, int peak)
{
    // The peak counts as a change too: 20 words stand 12 high on a peak of 200 but 24 on a peak of
    // 100.
    if (figure == figure_ && peak == peak_)
        return;
    const bool newLabel = figure.day != figure_.day;
    figure_ = figure;
    peak_ = peak;
    setAccessibleName(accessibleText(figure_.words));
    // The column's width depends on the label alone; new words or a new peak need just a repaint.
    if (newLabel)
        updateGeometry();
    update();
}

void DayColumn::grow(double delaySeconds)
{
    if (!growing_) {
        growing_ = new ui::MotionAnimation(ui::Motion::smooth, this);
        connect(growing_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { setGrowth(value.toDouble()); });
    }
    growing_->stop();
    growing_->setDelaySeconds(delaySeconds);
    // Starting from the present growth keeps a bar that is already part of the way up from
    // dropping back.
    growing_->setStartValue(growth_);
    growing_->setEndValue(1.0);
    growing_->start();
}

void DayColumn::setGrowth(double growth)
{
    growth_ = growth;
    update();
}

QSize DayColumn::sizeHint() const
{
    // Rounded up, since a width cut to a whole number could be narrower than the label.
    const double label = QFontMetricsF(labelFont()).horizontalAdvance(figure_.day);
    return {int(std::ceil(std::max(kBarWidth, label))), WeekChart::kHeight};
}

void DayColumn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    if (today_)
        painter.fillPath(ui::capsule(bar), ui::Theme::evenGradient(todayColors(), bar.topLeft(), bar.bottomLeft()));
    else
        painter.fillPath(ui::capsule(bar), white(kOtherBarOpacity));

    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(white(today_ ? kTodayLabelOpacity : kOtherLabelOpacity));
    const double x = (width() - metrics.horizontalAdvance(figure_.day)) / 2;
    // drawText() takes the baseline: with a height of 150, a line height of 12 and an ascent of 9
    // it lies at 147, and the line ends on the bottom edge.
    painter.drawText(QPointF(x, height() - metrics.height() + metrics.ascent()), figure_.day);
}

WeekChart::WeekChart(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSpacing);
    for (int i = 0; i < kChartDays; ++i) {
        auto *column = new DayColumn(i == kChartDays - 1, this);
        columns_ << column;
        row->addWidget(column, 0, Qt::AlignBottom);
    }
    setFixedHeight(kHeight);
}

void WeekChart::setDays(const QList<DayFigure> &days)
{
    days_ = days;
    peak_ = week::peak(days_);
    // Days fill the columns from the left; a column without a day gets an empty label and 0 words,
    // which still draws the shortest bar.
    for (int i = 0; i < columns_.size(); ++i)
        columns_[i]->setFigure(i < days_.size() ? days_[i] : DayFigure{}, peak_);
}

void WeekChart::grow()
{
    if (grown_)
        return;
    grown_ = true;
    // The delays run from 0 for the oldest day to 6 × 0.04 = 0.24 s for today.
    for (int i = 0; i < columns_.size(); ++i)
        columns_[i]->grow(i * kStagger);
}

} // namespace ravlo::shell
