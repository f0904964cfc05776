#include "ProofCard.h"

#include "FallingLine.h"
#include "PercentHeadline.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/text/TextBlock.h>

#include <QBoxLayout>

namespace ravlo::shell {
namespace {

const QString &explanation()
{
    static const QString text = QStringLiteral("As you dictate, this shows how often you fix a word, week by week.");
    return text;
}

} // namespace

ProofCard::ProofCard(LearningProof proof, QWidget *parent) : ui::Card(18, parent), proof_(std::move(proof))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kSpacing);
    auto *text = new QWidget(this);
    text->setFixedWidth(kTextWidth);
    buildTextColumn(text);
    row->addWidget(text, 0, Qt::AlignVCenter | Qt::AlignLeft);
    chart_ = buildChartColumn();
    row->addWidget(chart_, 1, Qt::AlignVCenter);
    // An empty widget that takes the chart's stretch while the chart is hidden, which keeps the
    // text column at the left. refresh shows exactly one of the two.
    noChart_ = new QWidget(this);
    noChart_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addWidget(noChart_, 1);
    refresh();
}

void ProofCard::buildTextColumn(QWidget *column)
{
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    percent_ = new PercentHeadline(0, column);
    title_ = new ui::TextBlock(QStringLiteral("Words you fix, per hundred"), ui::Typo::headline, ui::Palette::ink, 0,
                               column);
    caption_ = new ui::TextBlock(QString(), ui::Typo::callout, ui::Palette::ink2, 0, column);
    stack->addWidget(percent_);
    stack->addWidget(title_);
    stack->addWidget(caption_);
}

QWidget *ProofCard::buildChartColumn()
{
    auto *column = new QWidget(this);
    auto *stack = new QVBoxLayout(column);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    line_ = new FallingLine({}, column);
    line_->setFixedHeight(kChartHeight);
    stack->addWidget(line_);
    auto *labels = new QHBoxLayout;
    labels->setSpacing(0);
    weeksAgo_ = new ui::TextBlock(QString(), ui::Typo::caption, ui::Palette::ink3, 1, column);
    labels->addWidget(weeksAgo_);
    labels->addStretch(1);
    labels->addWidget(new ui::TextBlock(QStringLiteral("this week"), ui::Typo::caption, ui::Palette::ink3, 1, column));
    stack->addLayout(labels);
    return column;
}

void ProofCard::setProof(LearningProof proof)
{
    if (proof == proof_)
        return;
    proof_ = std::move(proof);
    refresh();
}

bool ProofCard::showsHeldOut() const
{
    return proof_.checked && proof_.checked->fewerPercent();
}

bool ProofCard::showsChart() const
{
    // Gaps do not count: {4.2, gap, 2.5} has two figures and shows the chart, {4.2, gap} does not.
    // The limit matches the two points FallingLine needs before it paints.
    return shownWeeks(proof_.weeks).size() >= 2;
}

QString ProofCard::caption() const
{
    return caption_->text();
}

QString ProofCard::weeksAgo() const
{
    // refresh fills the label even while the chart is hidden, so its text is reported only when it
    // can be seen.
    return showsChart() ? weeksAgo_->text() : QString();
}

QString ProofCard::weeklyCaption(const std::vector<double> &shown)
{
    if (shown.size() < 2)
        return explanation();
    // Takes the ends of the gap-free series, so {4.2, 3.0, 2.5} reads "4.2 → 2.5, week by week".
    return QString::number(shown.front(), 'f', 1) + QStringLiteral(" → ") + QString::number(shown.back(), 'f', 1) +
           QStringLiteral(", week by week");
}

void ProofCard::refresh()
{
    const bool heldOut = showsHeldOut();
    percent_->setVisible(heldOut);
    title_->setVisible(!heldOut);
    if (heldOut) {
        // Both dereferences rest on heldOut: it means that a check exists and that fewerPercent
        // has a value, and sentence has one in just the same cases.
        percent_->setPercent(*proof_.checked->fewerPercent());
        caption_->setText(*proof_.checked->sentence());
    } else {
        caption_->setText(weeklyCaption(shownWeeks(proof_.weeks)));
    }
    const bool chart = showsChart();
    chart_->setVisible(chart);
    noChart_->setVisible(!chart);
    // The line gets the series with its gaps, unlike the caption, because it places each point by
    // its week's index.
    line_->setValues(proof_.weeks);
    weeksAgo_->setText(QString::number(proof_.weeks.size()) + QStringLiteral(" weeks ago"));
    updateGeometry();
}

} // namespace ravlo::shell
