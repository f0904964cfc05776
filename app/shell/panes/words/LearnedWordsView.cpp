/*
 * Builds the pane's page once, in the constructor, and then keeps it in step with two signals of
 * the vocabulary. A changed dictionary runs followDictionary(), which decides whether the search
 * is offered and refills the learned section; changed candidates run followCandidates(), which
 * fills the noted section and fades it in or out. Edits travel the other way: a row's signal
 * becomes a call on the vocabulary, and the lists wait for its next signal. Showing the pane runs
 * load(), which refreshes the dictionary and fetches the proof, so constructing it sends neither
 * request.
 */
#include "LearnedWordsView.h"

#include "AddRow.h"
#include "AddToggle.h"
#include "CandidateRow.h"
#include "LearnedSection.h"
#include "NotedSection.h"
#include "TermRow.h"
#include "WordSearch.h"

#include <core/dictation/Vocabulary.h>
#include <core/state/AppState.h>
#include <engine/protocol/EngineRequests.h>
#include <shell/panes/page/PageStack.h>
#include <shell/panes/page/PaneScroll.h>
#include <shell/panes/proof/ProofCard.h>
#include <ui/motion/Motion.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>

#include <tasks/Tasks.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ravlo::shell {
namespace {

using ObjectReply = EngineRequests::Reply<JSONValue::Object>;

// Gives terms() something to refer to while there is no dictionary: it returns a reference, so the
// empty list has to outlive the call.
const std::vector<DictionaryTerm> &noTerms()
{
    static const std::vector<DictionaryTerm> none;
    return none;
}

} // namespace

LearnedWordsView::LearnedWordsView(AppState &state, Vocabulary &vocabulary, std::optional<WeeklySeries> previewWeeks,
                                   std::optional<CheckedOnYourWords> previewChecked, QWidget *parent)
    : QWidget(parent), state_(state), vocabulary_(vocabulary), previewWeeks_(std::move(previewWeeks)),
      previewChecked_(std::move(previewChecked))
{
    // The page comes first because both follow functions write to its widgets. They are then
    // called once by hand, since whatever the vocabulary already holds will not be signalled
    // again.
    makePage();
    connect(&vocabulary_, &Vocabulary::dictionaryChanged, this, &LearnedWordsView::followDictionary);
    connect(&vocabulary_, &Vocabulary::termCandidatesChanged, this, &LearnedWordsView::followCandidates);
    followDictionary();
    followCandidates();
}

LearnedWordsView::~LearnedWordsView() = default;

void LearnedWordsView::makePage()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = makePaneScroll(this);
    outer->addWidget(scroll_);

    // The cards' shadows reach beyond them: the page's sides leave that room to the cards, so that
    // the cards line up with the header.
    const QMargins shadow = ui::Card::shadowMargins();
    auto *page =
        new PageStack(QMargins(kSideMargin - shadow.left(), kTopMargin, kSideMargin - shadow.right(), kTopMargin),
                      kSectionSpacing, scroll_);
    const PageStack::Edges text{};
    const PageStack::Edges card{true, true, true};
    const PageStack::Edges section{false, true, true};

    page->addSection(makeHeader(page), text);

    addRow_ = new AddRow(page);
    // Starts hidden, to agree with adding_, which starts false.
    addRowFade_ = new ui::BlurFadeTransition(addRow_, false, ui::Motion::snappy);
    connect(addRow_, &AddRow::submitted, this, &LearnedWordsView::add);
    page->addSection(addRow_, card);

    proofCard_ = new ProofCard(proof_, page);
    page->addSection(proofCard_, card);
    ui::appear(proofCard_, 1);

    learned_ = new LearnedSection(page);
    connect(learned_, &LearnedSection::forgetRequested, this,
            [this](const QString &heard) { vocabulary_.removeTerm(heard); });
    connect(learned_, &LearnedSection::useRequested, this,
            [this](const QString &heard, bool enabled) { vocabulary_.setTermEnabled(heard, enabled); });
    page->addSection(learned_, section);
    ui::appear(learned_, 2);

    // The entrance and the coming and going each need an effect of their own: the holder enters,
    // the section inside it comes and goes.
    notedHolder_ = new QWidget(page);
    auto *holder = new QVBoxLayout(notedHolder_);
    holder->setContentsMargins(0, 0, 0, 0);
    noted_ = new NotedSection(notedHolder_);
    holder->addWidget(noted_);
    // The fade starts in the state the vocabulary is in now, so the followCandidates() call at the
    // end of construction asks for the state it already has and words noted earlier need no
    // fade-in of their own.
    const bool noted = !vocabulary_.termCandidates().empty();
    notedHolder_->setVisible(noted);
    notedFade_ = new ui::BlurFadeTransition(noted_, noted, ui::Motion::snappy);
    // The holder stays in the page until the fade-out has settled, so the section keeps its room
    // while it goes. Hiding the holder then makes PageStack skip it and drop the spacing above it.
    connect(notedFade_, &ui::BlurFadeTransition::settled, this, [this](bool shown) {
        if (!shown)
            notedHolder_->hide();
    });
    connect(noted_, &NotedSection::learnRequested, this,
            [this](const QString &heard, const QString &meant) { vocabulary_.addTerm(heard, meant); });
    page->addSection(notedHolder_, section);
    ui::appear(notedHolder_, 3);

    scroll_->setWidget(page);
    page->setAutoFillBackground(false); // setWidget() turns it on: the page shows the window's canvas
}

QWidget *LearnedWordsView::makeHeader(QWidget *page)
{
    auto *controls = new QWidget;
    auto *row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kHeaderSpacing);
    search_ = new ui::WellField(QStringLiteral("Find a word"), QStringLiteral("magnifyingglass"), controls);
    search_->setFixedWidth(kSearchWidth);
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &LearnedWordsView::setQuery);
    row->addWidget(search_, 0, Qt::AlignVCenter);
    toggle_ = new AddToggle(controls);
    // The click goes through setAdding(), as closing after an add does, so that the flag, the
    // toggle and the fade change together.
    connect(toggle_, &QAbstractButton::clicked, this, [this] { setAdding(!adding_); });
    row->addWidget(toggle_, 0, Qt::AlignVCenter);

    header_ = new ui::PaneHeader(QStringLiteral("Your words"),
                                 QStringLiteral("Every word here came from one you corrected."), controls, page);
    ui::appear(header_, 0);
    return header_;
}

// The reference points into the vocabulary's dictionary when there is one. Use it at once and
// don't keep it across a refresh.
const std::vector<DictionaryTerm> &LearnedWordsView::terms() const
{
    const std::optional<DictionaryReply> &dictionary = vocabulary_.dictionary();
    return dictionary ? dictionary->terms : noTerms();
}

std::vector<DictionaryTerm> LearnedWordsView::matching() const
{
    return words::matching(terms(), query_, locale());
}

// Reached both from callers and from the field's textChanged. For a caller's query, query_ is set
// before the field, so the textChanged that setText() causes finds the two equal and returns here,
// and the list is refilled once. For typed text the field already matches and is left alone, which
// also leaves the cursor where it is. isHidden() tells whether the field itself was hidden, so a
// query is accepted even before the window is on screen.
void LearnedWordsView::setQuery(const QString &query)
{
    if (query == query_ || search_->isHidden())
        return;
    query_ = query;
    if (search_->text() != query_)
        search_->setText(query_);
    showLearned();
}

// With 8 terms the field is hidden and a query such as "foo" dropped; with 9 it is offered again,
// empty.
void LearnedWordsView::followDictionary()
{
    const bool searchable = terms().size() >= kSearchFrom;
    if (!searchable && !query_.isEmpty()) {
        // A search the user can no longer see or change would hide rows for good.
        query_.clear();
        // query_ is already empty here, so the textChanged this causes ends at the first check of
        // setQuery() and the list is not refilled twice.
        search_->setText(QString());
    }
    search_->setVisible(searchable);
    showLearned();
}

// The section gets the whole dictionary besides the matches: an empty match list alone could not
// tell "no terms yet" from "none pass the search".
void LearnedWordsView::showLearned()
{
    learned_->setTerms(vocabulary_.dictionary(), matching(), query_);
}

// Rows are filled before the holder is shown, so it appears with its new content. An empty list is
// not handed on, because that would blank the section at the start of its fade-out; the settled
// handler hides the holder at the end.
void LearnedWordsView::followCandidates()
{
    const std::vector<TermCandidate> &candidates = vocabulary_.termCandidates();
    if (!candidates.empty())
        noted_->setCandidates(candidates);
    // While it goes, the section keeps the rows it had.
    const bool noted = !candidates.empty();
    if (noted)
        notedHolder_->show();
    notedFade_->setShown(noted);
}

bool LearnedWordsView::showsNoted() const
{
    return notedFade_->shown();
}

bool LearnedWordsView::showsAddRow() const
{
    return addRowFade_->shown();
}

void LearnedWordsView::setAdding(bool adding)
{
    adding_ = adding;
    toggle_->setAdding(adding_);
    addRowFade_->setShown(adding_);
}

// A blank text on either side leaves the row open with what was typed. Otherwise the texts are
// cleared before closing, so the next opening starts empty.
void LearnedWordsView::add(const QString &heard, const QString &meant)
{
    if (words::isBlank(heard) || words::isBlank(meant))
        return;
    // The row closes at once; the word is listed when the refreshed dictionary brings it.
    vocabulary_.addTerm(heard, meant);
    addRow_->clear();
    setAdding(false);
}

QList<TermRow *> LearnedWordsView::termRows() const
{
    return learned_->rows();
}

TermRow *LearnedWordsView::termRow(const QString &heard) const
{
    return learned_->row(heard);
}

// Several heard forms may share one meaning, so this can stop at the first of several rows,
// whereas termRow() looks a row up by its heard.
TermRow *LearnedWordsView::termRowMeaning(const QString &meant) const
{
    for (TermRow *row : learned_->rows())
        if (row->term().meant == meant)
            return row;
    return nullptr;
}

// The section still holds its old rows while it fades out and after that, so the transition's
// state decides whether they count as shown.
QList<CandidateRow *> LearnedWordsView::candidateRows() const
{
    return showsNoted() ? noted_->rows() : QList<CandidateRow *>();
}

CandidateRow *LearnedWordsView::candidateRow(const QString &heard) const
{
    return showsNoted() ? noted_->row(heard) : nullptr;
}

void LearnedWordsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from the taskbar shows its widgets spontaneously: that is no new visit.
    if (!event->spontaneous())
        load();
}

// matching() compares with the widget's locale, so a new locale can change which terms pass
// although neither the query nor the dictionary did.
void LearnedWordsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        showLearned();
}

void LearnedWordsView::load()
{
    vocabulary_.refreshDictionary();
    loadProof();
}

// A preview replaces the whole proof and returns before anything is sent.
void LearnedWordsView::loadProof()
{
    if (previewWeeks_) {
        proof_ = LearningProof{*previewWeeks_, previewChecked_};
        showProof();
        return;
    }
    // Both go out at once; the check is applied after the weeks, once both have come.
    QFuture<ObjectReply> accuracy =
        state_.requests().request(QString::fromLatin1(LearningProof::kAccuracyCommand), {}, LearningProof::kTimeoutS);
    QFuture<ObjectReply> status =
        state_.requests().request(QString::fromLatin1(LearningProof::kStatusCommand), {}, LearningProof::kTimeoutS);
    // The status future is captured and waited for inside the first continuation. If the status
    // comes first, it waits unread until the accuracy has been applied; if it comes later, the
    // card already shows the accuracy meanwhile. Passing this as the context ties both
    // continuations to the pane's life.
    continueOn(accuracy, this, [this, status](const ObjectReply &reply) {
        proof_.applyAccuracy(reply);
        showProof();
        continueOn(status, this, [this](const ObjectReply &reply) {
            proof_.applyStatus(reply);
            showProof();
        });
    });
}

void LearnedWordsView::showProof()
{
    proofCard_->setProof(proof_);
}

QSize LearnedWordsView::sizeHint() const
{
    return {736, 660};
}

} // namespace ravlo::shell
