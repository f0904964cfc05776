#pragma once

#include <engine/protocol/CandidatesReply.h>

#include <QWidget>

namespace ravlo::ui {
class InkButton;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

class Substitution;

// One noted word of the Your words pane (corrected once, not learned yet), 18 in beside and 12
// above and below, its parts 14 apart and centred: a dashed ring 9 across (Palette::ink3, 1.4
// wide, dashes of 2.5 with gaps of 2); the Substitution over "Corrected once, beside “…”" (or
// "Corrected once" without context words; Typo::caption, Palette::ink3, one line), 4 apart; a
// flexible space of at least 8; and the ink button "Learn it" ("Learn it now, without waiting to
// see it again"), which asks with learnRequested(). GUI thread only.
class CandidateRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 18;
    static constexpr int kVerticalPadding = 12;
    static constexpr int kSpacing = 14;
    static constexpr int kTextSpacing = 4;
    static constexpr int kMinimumGap = 8;
    static constexpr double kRingSize = 9;
    static constexpr double kRingWidth = 1.4;
    static constexpr double kDash = 2.5;
    static constexpr double kDashGap = 2;

    explicit CandidateRow(const TermCandidate &candidate, QWidget *parent = nullptr);

    const TermCandidate &candidate() const { return candidate_; }
    // "Corrected once, beside “…”", or "Corrected once".
    static QString placeLine(const TermCandidate &candidate);

    Substitution *substitution() const { return substitution_; }
    ui::TextBlock *place() const { return place_; }
    ui::InkButton *learnButton() const { return learn_; }

signals:
    void learnRequested(const QString &heard, const QString &meant);

private:
    TermCandidate candidate_;
    Substitution *substitution_ = nullptr;
    ui::TextBlock *place_ = nullptr;
    ui::InkButton *learn_ = nullptr;
};

} // namespace ravlo::shell
