#pragma once

#include "LearningProof.h"

#include <ui/widgets/cards/Card.h>

#include <QString>

class QVBoxLayout;

namespace ravlo::ui {
class TextBlock;
}

namespace ravlo::shell {

class FallingLine;
class PercentHeadline;

// The card at the top of the Your words pane that shows what correcting words has brought: a text
// column (280 wide) and, when the series holds at least two figures, a chart column with
// the falling line and its "N weeks ago" … "this week" labels, 26 apart, centred, in a card of
// radius 18 padded 24.
//
// The text column has two variants, chosen by the check alone: with a held-out check that shows a
// reduction, the percentage and the check's sentence; otherwise the weekly title and its caption
// (the first and last figure, or an explanation while there are fewer than two).
class ProofCard : public ui::Card {
    Q_OBJECT
public:
    explicit ProofCard(LearningProof proof = {}, QWidget *parent = nullptr);

    const LearningProof &proof() const { return proof_; }
    void setProof(LearningProof proof);

    // What the card shows, for tests and pictures.
    bool showsHeldOut() const;
    bool showsChart() const;
    // The text under the title (the sentence in the held-out variant).
    QString caption() const;
    QString weeksAgo() const;
    FallingLine *line() const { return line_; }

    // The weekly caption for `shown` (the series without its gaps).
    static QString weeklyCaption(const std::vector<double> &shown);

    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 26;
    static constexpr int kTextWidth = 280;
    static constexpr int kChartHeight = 96;

private:
    void buildTextColumn(QWidget *column);
    QWidget *buildChartColumn();
    void refresh();

    LearningProof proof_;
    PercentHeadline *percent_ = nullptr;
    ui::TextBlock *title_ = nullptr;
    ui::TextBlock *caption_ = nullptr;
    QWidget *chart_ = nullptr;
    QWidget *noChart_ = nullptr;
    FallingLine *line_ = nullptr;
    ui::TextBlock *weeksAgo_ = nullptr;
};

} // namespace ravlo::shell
