/*
 * Turns a weekly series into either a drawn curve or an explanatory text. LearningCard::setWeeks()
 * reduces the series to a list of values, hands it to the chart and shows one of the two widgets.
 * The chart keeps the values and a growth factor, and recomputes its points from both whenever it
 * paints. Fewer than two values count as nothing to draw throughout, and the subtitle follows the
 * same threshold.
 */
#include "LearningCard.h"

#include "HomeTexts.h"
#include "Spline.h"

#include <ui/tokens/OKLab.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Theme.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/text/TextBlock.h>

#include <QLinearGradient>
#include <QPainter>
#include <QVBoxLayout>

#include <array>

namespace ravlo::shell {
namespace {

constexpr double kAreaOpacity = 0.22;

const QList<QColor> &lineColors()
{
    // Worked out once, on first use, and then shared by every chart.
    static const QList<QColor> colors = [] {
        constexpr std::array<std::uint32_t, 2> hexes{0xFFB45A, 0xFF5A4E};
        return ui::OKLab::stops(hexes, 8);
    }();
    return colors;
}

} // namespace

LearningChart::LearningChart(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The chart handles no input, so mouse events go to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearningChart::setValues(std::vector<double> values)
{
    if (values == values_)
        return;
    values_ = std::move(values);
    update();
}

void LearningChart::setGrowth(double growth)
{
    // An unchanged factor causes no repaint, so it is cheap to call this repeatedly.
    if (growth == growth_)
        return;
    growth_ = growth;
    update();
}

std::vector<QPointF> LearningChart::points(const std::vector<double> &values, double growth, const QRectF &plot)
{
    std::vector<QPointF> at;
    // Also guards the arithmetic below: a single value would make `last` zero, and an empty list
    // would make size() - 1 wrap around.
    if (values.size() < 2)
        return at;
    // The scale comes from the full values, not the grown ones; otherwise growth would cancel out
    // and the curve would not rise. For values 4, 2, 1 the top is 4.6; at growth 0.5 the first
    // point stands 2 / 4.6, or about 43%, of the plot's height above the bottom.
    const double top = home::learningTop(values);
    const double last = double(values.size() - 1);
    at.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double x = plot.left() + plot.width() * double(i) / last;
        const double y = plot.bottom() - plot.height() * (values[i] * growth) / top;
        at.emplace_back(x, y);
    }
    return at;
}

QRectF LearningChart::plotRect() const
{
    // Half of 2.5 is 1.25 on each side, so the plot is 93.5 high in the 96 of the widget.
    const double inset = kLineWidth / 2;
    return QRectF(rect()).adjusted(inset, inset, -inset, -inset);
}

QPainterPath LearningChart::curve() const
{
    return spline::path(points(values_, growth_, plotRect()));
}

QPainterPath LearningChart::area() const
{
    const std::vector<QPointF> at = points(values_, growth_, plotRect());
    // front() and back() below need at least one point, and a lone point encloses no area.
    if (at.size() < 2)
        return {};
    const double baseline = plotRect().bottom();
    QPainterPath shape = spline::path(at);
    shape.lineTo(at.back().x(), baseline);
    shape.lineTo(at.front().x(), baseline);
    shape.closeSubpath();
    return shape;
}

void LearningChart::paintEvent(QPaintEvent *)
{
    if (values_.size() < 2)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF plot = plotRect();
    const QColor ember = ui::Palette::ember.on(this);

    QColor top = ember;
    top.setAlphaF(float(kAreaOpacity));
    // The lower stop is the same ember with zero alpha, so the fill fades out without shifting its
    // hue.
    QColor bottom = ember;
    bottom.setAlphaF(0);
    QLinearGradient fade(plot.topLeft(), plot.bottomLeft());
    fade.setColorAt(0, top);
    fade.setColorAt(1, bottom);
    painter.fillPath(area(), fade);

    // The gradient spans the plot rather than the curve, so a given x keeps its colour while the
    // curve grows.
    QPen pen(QBrush(ui::Theme::evenGradient(lineColors(), plot.topLeft(), plot.topRight())), kLineWidth, Qt::SolidLine,
             Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(curve(), pen);
}

LearningCard::LearningCard(QWidget *parent) : QWidget(parent), card_(new ui::Card(kRadius, this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card_);

    auto *column = new QVBoxLayout(card_);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kSpacing);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(kTitleSpacing);
    titles->addWidget(
        new ui::TextBlock(QStringLiteral("Fewer fixes each week"), ui::Typo::headline, ui::Palette::ink, 0, card_));
    // An empty list selects the explanatory subtitle, which contains no numbers, so the locale
    // passed here has no effect.
    subtitle_ =
        new ui::TextBlock(home::learningSubtitle({}, QLocale()), ui::Typo::caption, ui::Palette::ink3, 0, card_);
    titles->addWidget(subtitle_);
    column->addLayout(titles);

    empty_ = new ui::TextBlock(emptyMessage(), ui::Typo::callout, ui::Palette::ink2, 0, card_);
    // Reserves the chart's height, so the card does not become shorter than with the chart when
    // the text takes its place.
    empty_->setMinimumHeight(LearningChart::kHeight);
    column->addWidget(empty_);
    chart_ = new LearningChart(card_);
    chart_->hide();
    column->addWidget(chart_);
    column->addStretch(1);
}

QString LearningCard::emptyMessage()
{
    return QStringLiteral("As you correct words, this line falls. A few weeks of dictating draw it.");
}

void LearningCard::setWeeks(const WeeklySeries &weeks, const QLocale &locale)
{
    std::vector<double> values = shownWeeks(weeks);
    subtitle_->setText(home::learningSubtitle(values, locale));
    // Must be read before the move below, after which the size of `values` can no longer be relied
    // on.
    const bool drawn = values.size() >= 2;
    chart_->setValues(std::move(values));
    empty_->setVisible(!drawn);
    chart_->setVisible(drawn);
}

void LearningCard::setGrowth(double growth)
{
    // The chart takes the factor even while hidden, and setWeeks() does not reset it. It starts at
    // 0, so until this is called with another value the curve lies flat on the baseline.
    chart_->setGrowth(growth);
}

QString LearningCard::subtitle() const
{
    return subtitle_->text();
}

ui::TextBlock *LearningCard::emptyText() const
{
    return empty_->isHidden() ? nullptr : empty_;
}

LearningChart *LearningCard::chart() const
{
    return chart_->isHidden() ? nullptr : chart_;
}

} // namespace ravlo::shell
