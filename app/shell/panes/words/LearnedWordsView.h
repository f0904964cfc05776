#pragma once

#include <shell/panes/proof/CheckedOnYourWords.h>
#include <shell/panes/proof/LearningProof.h>
#include <shell/panes/proof/WeeklySeries.h>

#include <engine/protocol/DictionaryReply.h>

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace ravlo {
class AppState;
class Vocabulary;
} // namespace ravlo

namespace ravlo::ui {
class BlurFadeTransition;
class PaneHeader;
class WellField;
} // namespace ravlo::ui

namespace ravlo::shell {

class AddRow;
class AddToggle;
class CandidateRow;
class LearnedSection;
class NotedSection;
class ProofCard;
class TermRow;

// The Your words pane of the main window: the words the engine learned from the user's
// corrections and the ones it has only noted, with the learning proof card.
//
// The page scrolls; its sections stand 26 apart: the header (PaneHeader "Your words" with, at
// its trailing end, 10 apart, the search field "Find a word", 180 wide, shown only while the
// dictionary holds 9 terms or more, and the add toggle); the add row while adding; the proof
// card; the learned section; and the noted section while the engine has noted words. The header,
// the proof card, the learned and the noted section enter one after the other (indices 0 to 3);
// the add row and the noted section come and go with the blur-fade, on Motion::snappy.
//
// Everything listed comes from `vocabulary`: its dictionary (the terms in the engine's order,
// none until the first reply) and its candidates. The pane edits them only through it:
// "Add" and "Learn it" call addTerm(), the forget button removeTerm(), a switch
// setTermEnabled(); a row changes when the refreshed dictionary or candidates are published,
// never before.
//
// View state (adding, the two add texts, the query, the proof) lives as long as the pane. The
// texts and the query keep their text while the pane stays, also across "Close". When the search
// field hides (fewer than 9 terms) the query is cleared, so that no hidden search hides rows.
// The search is matched with the case rules of the widget's locale() (the user's, unless set).
//
// Each time the pane comes on screen it asks `vocabulary` for a dictionary refresh and loads the
// proof: with preview weeks it shows the preview (the weeks and the preview check) and sends
// nothing; otherwise it sends "accuracy" and "aes_status" at once through `state`'s requests and
// applies the "accuracy" reply first, then the "aes_status" reply once both have come. A reply
// arriving after the pane is gone touches nothing.
//
// `state` and `vocabulary` must outlive the pane. GUI thread only.
class LearnedWordsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSideMargin = 44;
    static constexpr int kTopMargin = 46;
    static constexpr int kSectionSpacing = 26;
    static constexpr int kSearchWidth = 180;
    static constexpr std::size_t kSearchFrom = 9; // terms
    static constexpr int kHeaderSpacing = 10;

    LearnedWordsView(AppState &state, Vocabulary &vocabulary, std::optional<WeeklySeries> previewWeeks = std::nullopt,
                     std::optional<CheckedOnYourWords> previewChecked = std::nullopt, QWidget *parent = nullptr);
    ~LearnedWordsView() override;

    // The dictionary's terms (none while there is no dictionary), and those that pass the
    // search, in the engine's order.
    const std::vector<DictionaryTerm> &terms() const;
    std::vector<DictionaryTerm> matching() const;

    // View state.
    bool isAdding() const { return adding_; }
    const QString &query() const { return query_; }
    // Sets the search text (the field shows it); ignored while the field is hidden.
    void setQuery(const QString &query);
    const LearningProof &proof() const { return proof_; }

    // What is shown now.
    ui::PaneHeader *header() const { return header_; }
    ui::WellField *searchField() const { return search_; }
    AddToggle *addToggle() const { return toggle_; }
    AddRow *addRow() const { return addRow_; }
    // Whether the add row is there or coming (false once it has begun to go).
    bool showsAddRow() const;
    ProofCard *proofCard() const { return proofCard_; }
    LearnedSection *learnedSection() const { return learned_; }
    NotedSection *notedSection() const { return noted_; }
    // Whether the noted section is there or coming.
    bool showsNoted() const;
    // The rows of the learned words shown, in order; the row of a term by what the engine hears
    // or by what the user meant (the first such row); null when that term has no row.
    QList<TermRow *> termRows() const;
    TermRow *termRow(const QString &heard) const;
    TermRow *termRowMeaning(const QString &meant) const;
    // The rows of the noted words shown; the row of a candidate by its heard, or null.
    QList<CandidateRow *> candidateRows() const;
    CandidateRow *candidateRow(const QString &heard) const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void makePage();
    QWidget *makeHeader(QWidget *page);
    void followDictionary();
    void followCandidates();
    void showLearned();
    void setAdding(bool adding);
    void add(const QString &heard, const QString &meant);
    void load();
    void loadProof();
    void showProof();

    AppState &state_;
    Vocabulary &vocabulary_;
    const std::optional<WeeklySeries> previewWeeks_;
    const std::optional<CheckedOnYourWords> previewChecked_;

    bool adding_ = false;
    QString query_;
    LearningProof proof_;

    QScrollArea *scroll_ = nullptr;
    ui::PaneHeader *header_ = nullptr;
    ui::WellField *search_ = nullptr;
    AddToggle *toggle_ = nullptr;
    AddRow *addRow_ = nullptr;
    ui::BlurFadeTransition *addRowFade_ = nullptr;
    ProofCard *proofCard_ = nullptr;
    LearnedSection *learned_ = nullptr;
    QWidget *notedHolder_ = nullptr;
    NotedSection *noted_ = nullptr;
    ui::BlurFadeTransition *notedFade_ = nullptr;
};

} // namespace ravlo::shell
