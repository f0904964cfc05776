/*
 * Turns the vocabulary's candidates into a card of rows. setCandidates() cuts the list to its
 * limit, compares it with what is shown and, on a difference, rebuilds the whole card; rows are
 * not reused. Each row's learnRequested is wired straight to the section's own signal.
 */
#include "NotedSection.h"

#include "CandidateRow.h"

#include <ui/widgets/cards/Card.h>

#include <ui/widgets/surfaces/InsetDivider.h>

#include <QVBoxLayout>

#include <algorithm>

namespace ravlo::shell {

NotedSection::NotedSection(QWidget *parent)
    : CardSection(QStringLiteral("Noted"), QStringLiteral("correct one once more and it's learned"), parent)
{}

CandidateRow *NotedSection::row(const QString &heard) const
{
    for (CandidateRow *row : rows_)
        if (row->candidate().heard == heard)
            return row;
    return nullptr;
}

void NotedSection::setCandidates(const std::vector<TermCandidate> &candidates)
{
    const std::vector<TermCandidate> first(candidates.begin(),
                                           candidates.begin() + std::min(candidates.size(), kMaxRows));
    // An unchanged list keeps its rows, and with them the pointer's hover. The comparison is made
    // after the cut, so a change from the seventh candidate on rebuilds nothing.
    if (first == shown_ && !rows_.isEmpty())
        return;
    shown_ = first;

    // The old rows go once the event being handled is done (it may come from one of them).
    while (QLayoutItem *item = cardLayout()->takeAt(0))
        delete item; // the layout's item, not its widget
    for (QWidget *old : std::as_const(dividers_))
        delete old;
    // Hidden at once, since deleteLater() would otherwise leave the old rows painted among the new
    // ones for a moment.
    for (CandidateRow *old : std::as_const(rows_)) {
        old->hide();
        old->deleteLater();
    }
    dividers_.clear();
    rows_.clear();

    for (std::size_t k = 0; k < shown_.size(); ++k) {
        // Dividers stand between rows, so three rows get two.
        if (k > 0) {
            auto *divider = new ui::InsetDivider(kDividerInset, 1, 0.5, card());
            dividers_ << divider;
            cardLayout()->addWidget(divider);
            divider->show();
        }
        auto *made = new CandidateRow(shown_[k], card());
        connect(made, &CandidateRow::learnRequested, this, &NotedSection::learnRequested);
        rows_ << made;
        cardLayout()->addWidget(made);
        made->show();
    }
}

} // namespace ravlo::shell
