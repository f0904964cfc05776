#pragma once

#include <engine/protocol/CandidatesReply.h>
#include <engine/protocol/DictionaryReply.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace ravlo::ui {
class Card;
class FlowLayout;
class LinkButton;
class TextBlock;
} // namespace ravlo::ui

namespace ravlo::shell {

// A learned word as the Home pane shows it: a gold dot 5 across and, 6 after it, the word as
// the user meant it in the strong callout face and ink, padded 10 on both ends, 28 high, on a
// capsule of the well colour.
class TermChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 28;
    static constexpr int kPadding = 10;
    static constexpr int kDot = 5;
    static constexpr int kSpacing = 6;

    explicit TermChip(const QString &meant, QWidget *parent = nullptr);

    QString meant() const { return meant_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString meant_;
};

// The Home pane's "Learned from you" card: the title with the link "All" at the trailing end,
// then, 14 below, either the invitation to correct a word (while no learned term is switched
// on) or the chips of the first six switched-on terms, in the dictionary's order, wrapping 6
// apart on lines 6 apart; then, while the engine has noted words, the noted line in caption and
// the third ink. Padded 20 on a card of radius 18.
class LearnedCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 18;
    static constexpr int kPadding = 20;
    static constexpr int kSpacing = 14;
    static constexpr int kChipSpacing = 6;
    static constexpr int kMostChips = 6;

    explicit LearnedCard(QWidget *parent = nullptr);

    // The terms shown of `dictionary`: the first six switched on, in order.
    static std::vector<DictionaryTerm> shownTerms(const std::optional<DictionaryReply> &dictionary);
    static QString invitation();

    void setWords(const std::optional<DictionaryReply> &dictionary, const std::vector<TermCandidate> &candidates);

    ui::LinkButton *allButton() const { return all_; }
    QList<TermChip *> chips() const { return chips_; }
    // The invitation while no term shows; null otherwise.
    ui::TextBlock *invitationText() const;
    // The noted line while words are noted; null otherwise.
    ui::TextBlock *notedText() const;

signals:
    void allClicked();

private:
    ui::Card *card_;
    ui::LinkButton *all_;
    ui::TextBlock *invitation_;
    QWidget *chipArea_;
    ui::FlowLayout *flow_;
    ui::TextBlock *noted_;
    QList<TermChip *> chips_;
    std::vector<QString> shownMeant_;
};

} // namespace ravlo::shell
