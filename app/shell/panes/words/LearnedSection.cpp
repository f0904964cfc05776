/*
 * Keeps a card of learned terms in step with the dictionary and the current search. Each update
 * reuses the rows whose heard text is still listed, makes the missing ones and retires the rest.
 * The card is then refilled in the new order, with dividers between rows or a message when none is
 * listed. Rows outlive a refill; dividers and the message are rebuilt.
 */
#include "LearnedSection.h"

#include "TermRow.h"

#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/surfaces/InsetDivider.h>
#include <ui/widgets/text/TextBlock.h>

#include <QVBoxLayout>

namespace ravlo::shell {

LearnedSection::LearnedSection(QWidget *parent) : CardSection(QStringLiteral("Learned"), std::nullopt, parent)
{}

QString LearnedSection::nothingYet()
{
    return QStringLiteral("Nothing yet. Correct a word RAVLO gets wrong, and it appears here.");
}

QString LearnedSection::noMatch(const QString &query)
{
    return QStringLiteral("No word matches \u201C") + query + QStringLiteral("\u201D.");
}

// Finds only listed rows by exact heard text; a term the search has filtered out gives null.
TermRow *LearnedSection::row(const QString &heard) const
{
    for (TermRow *row : rows_)
        if (row->term().heard == heard)
            return row;
    return nullptr;
}

void LearnedSection::setTerms(const std::optional<DictionaryReply> &dictionary,
                              const std::vector<DictionaryTerm> &matching, const QString &query)
{
    const bool hasTerms = dictionary && !dictionary->terms.empty();
    // The title shows the reply's active figure, not the number of rows, so a search does not
    // alter it.
    title()->setDetail(hasTerms ? std::optional<QString>(QString::number(dictionary->active)) : std::nullopt);

    // The rows of terms still listed stay; the others go once the event being handled is done
    // (it may come from one of them).
    QHash<QString, TermRow *> kept;
    for (TermRow *row : std::as_const(rows_))
        kept.insert(row->term().heard, row);
    QList<TermRow *> listed;
    for (const DictionaryTerm &term : matching) {
        // take() also removes the row from the map, so what remains after the loop is what has
        // gone. With rows A and B and terms B and C, B is reused, C is made and A is left over.
        TermRow *row = kept.take(term.heard);
        if (row)
            row->setTerm(term);
        else
            row = makeRow(term);
        listed << row;
    }
    for (TermRow *gone : std::as_const(kept)) {
        gone->hide();
        gone->deleteLater();
    }
    // An empty list never returns early, since its message depends on the query and on whether
    // there are terms at all.
    if (!listed.isEmpty() && listed == rows_)
        return; // the same rows in the same order: each has taken its term
    clearCard();
    rows_ = listed;

    for (int k = 0; k < rows_.size(); ++k) {
        if (k > 0) {
            auto *divider = new ui::InsetDivider(kDividerInset, 1, 0.5, card());
            dividers_ << divider;
            cardLayout()->addWidget(divider);
            divider->show();
        }
        cardLayout()->addWidget(rows_[k]);
        // A child added to a parent already on screen stays hidden until it is shown.
        rows_[k]->show();
    }
    if (rows_.isEmpty()) {
        emptyHolder_ = new QWidget(card());
        auto *padded = new QVBoxLayout(emptyHolder_);
        padded->setContentsMargins(kEmptyPadding, kEmptyPadding, kEmptyPadding, kEmptyPadding);
        empty_ = new ui::TextBlock(hasTerms ? noMatch(query) : nothingYet(), ui::Typo::callout, ui::Palette::ink2, 0,
                                   emptyHolder_);
        padded->addWidget(empty_);
        cardLayout()->addWidget(emptyHolder_);
        emptyHolder_->show();
    }
}

// Empties the layout but leaves the row widgets alive as children of the card, ready to be added
// again. The message is a child of its holder and goes with it, so its pointer is only reset.
void LearnedSection::clearCard()
{
    while (QLayoutItem *item = cardLayout()->takeAt(0))
        delete item; // the layout's item, not its widget
    qDeleteAll(dividers_);
    dividers_.clear();
    delete emptyHolder_;
    emptyHolder_ = nullptr;
    empty_ = nullptr;
}

TermRow *LearnedSection::makeRow(const DictionaryTerm &term)
{
    auto *made = new TermRow(term, card());
    // Connected once, when the row is made; a reused row must not be connected again, or one click
    // would be forwarded twice.
    connect(made, &TermRow::forgetRequested, this, &LearnedSection::forgetRequested);
    connect(made, &TermRow::useRequested, this, &LearnedSection::useRequested);
    return made;
}

} // namespace ravlo::shell
