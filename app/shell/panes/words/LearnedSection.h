#pragma once

#include <shell/panes/page/CardSection.h>

#include <engine/protocol/DictionaryReply.h>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace ravlo::ui {
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

class TermRow;

// The learned words of the Your words pane: the GroupTitle "Learned" (with the engine's count of
// active terms while it has terms) over a card holding one TermRow per matching term with a
// hairline between rows (inset 18), or the empty text (Typo::callout, Palette::ink2, wrapped,
// padded 18): "Nothing yet. …" without terms, "No word matches “<query>”." with the query as
// typed when the search hides every term.
//
// A term keeps its row while it is listed (by its heard), so a change of its state animates in
// place and the pointer's hover stays. The rows' requests are passed on. GUI thread only.
class LearnedSection : public CardSection {
    Q_OBJECT
public:
    static constexpr int kEmptyPadding = 18;
    static constexpr double kDividerInset = 18;

    explicit LearnedSection(QWidget *parent = nullptr);

    // Shows `matching` (the terms that pass the search) of `dictionary`; `query` is the search
    // as typed, for the empty text.
    void setTerms(const std::optional<DictionaryReply> &dictionary, const std::vector<DictionaryTerm> &matching,
                  const QString &query);

    static QString nothingYet();
    static QString noMatch(const QString &query);

    // The rows in order; the row of the term heard as `heard`, or null.
    const QList<TermRow *> &rows() const { return rows_; }
    TermRow *row(const QString &heard) const;
    // The empty text; null while rows are shown.
    ui::TextBlock *emptyText() const { return empty_; }

signals:
    void forgetRequested(const QString &heard);
    void useRequested(const QString &heard, bool enabled);

private:
    void clearCard();
    TermRow *makeRow(const DictionaryTerm &term);

    QList<TermRow *> rows_;
    QList<QWidget *> dividers_;
    ui::TextBlock *empty_ = nullptr;
    QWidget *emptyHolder_ = nullptr;
};

} // namespace ravlo::shell
