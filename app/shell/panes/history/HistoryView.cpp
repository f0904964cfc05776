#include "HistoryView.h"

#include "DraftEditor.h"
#include "HistoryActions.h"
#include "HistoryRow.h"

#include <core/state/AppState.h>
#include <core/state/Pane.h>
#include <shell/panes/page/CardSection.h>
#include <shell/panes/page/PageStack.h>
#include <shell/panes/page/PaneScroll.h>
#include <ui/tokens/Palette.h>
#include <ui/tokens/Typo.h>
#include <ui/widgets/aura/AuraOrb.h>
#include <ui/widgets/cards/Card.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/surfaces/Appear.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>
#include <ui/widgets/surfaces/InsetDivider.h>

#include <clock/Clock.h>

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numeric>

namespace ravlo::shell {
namespace {

constexpr int kOrbSize = 34;
constexpr int kOrbFrame = 48;
constexpr int kEmptySpacing = 12;
constexpr int kMaxAppearIndex = 4;

// A part that was not drawn before comes in with the pane's blur-fade.
void enter(QWidget *part)
{
    (new ui::BlurFadeTransition(part, false))->setShown(true);
}

QLabel *textLabel(const QString &text, ui::FontToken font, ui::ColorPair color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    QPalette colors = label->palette();
    colors.setColor(QPalette::WindowText, color.on(parent));
    label->setPalette(colors);
    return label;
}

// A half-point-looking divider between two rows: one pixel of hairline, inset on the leading side.
} // namespace

HistoryView::HistoryView(AppState &state, HistoryActions &actions, Clock &clock, Clipboard &clipboard, QWidget *parent)
    : QWidget(parent), state_(state), actions_(actions), clock_(clock), clipboard_(clipboard),
      zone_(QTimeZone::systemTimeZone()), locale_(QLocale())
{
    makePage();
    connect(&state_, &AppState::historyChanged, this, &HistoryView::followState);
    connect(&state_, &AppState::settingsChanged, this, &HistoryView::followState);
    rebuild();
}

HistoryView::~HistoryView()
{
    stopWatching();
}

QList<DayGroup> HistoryView::days(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone)
{
    return history::days(entries, now, zone);
}

void HistoryView::makePage()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = makePaneScroll(this);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &HistoryView::buildMoreWhenNearTheEnd);
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &HistoryView::buildMoreWhenNearTheEnd);
    outer->addWidget(scroll_);

    auto *page = new QWidget(scroll_);
    page->setAutoFillBackground(false);
    pageLayout_ = new QVBoxLayout(page);
    // The cards' shadows reach beyond them: the page's sides leave that room to the cards, so that
    // the cards line up with the header.
    const QMargins shadow = ui::Card::shadowMargins();
    pageLayout_->setContentsMargins(kSideMargin - shadow.left(), kTopMargin, kSideMargin - shadow.right(), kTopMargin);
    pageLayout_->setSpacing(kSectionSpacing);

    search_ = new ui::WellField(QStringLiteral("Search what you said"), QStringLiteral("magnifyingglass"));
    search_->setFixedWidth(kSearchWidth);
    connect(search_->lineEdit(), &QLineEdit::textChanged, this, &HistoryView::setQuery);
    header_ = new ui::PaneHeader(paneTitle(Pane::history), history::subtitle(0), search_, page);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(shadow.left(), 0, shadow.right(), 0);
    headerRow->addWidget(header_);
    pageLayout_->addLayout(headerRow);
    pageLayout_->addStretch(1);
    scroll_->setWidget(page);
    page->setAutoFillBackground(false); // setWidget() turns it on: the page shows the window's canvas
    ui::appear(header_, 0);
}

void HistoryView::setCalendar(const QTimeZone &zone, const QLocale &locale)
{
    zone_ = zone;
    locale_ = locale;
    index_.valid = false;
    // The rows' times follow the calendar: every row is made again.
    rebuild(Rows::remake);
}

void HistoryView::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    if (search_->text() != query_)
        search_->setText(query_);
    // A new search starts again from its first rows.
    rowLimit_ = kFirstRows;
    rebuild();
}

void HistoryView::clickRow(const QString &id)
{
    const auto &history = state_.history();
    const auto found = std::find_if(history.begin(), history.end(), [&](const HistoryEntry &e) { return e.id == id; });
    // A recording without its text does not open.
    if (editing_ == id || (found != history.end() && found->recording))
        return;
    if (opened_ == id)
        opened_.reset();
    else
        opened_ = id;
    rebuild();
}

void HistoryView::startCorrection(const QString &id)
{
    const auto &history = state_.history();
    const auto found = std::find_if(history.begin(), history.end(), [&](const HistoryEntry &e) { return e.id == id; });
    if (found == history.end() || found->recording)
        return;
    draft_ = found->text;
    editing_ = id;
    rebuild();
    if (HistoryRow *edited = row(id); edited && edited->draftEditor()) {
        QPlainTextEdit *editor = edited->draftEditor()->editor();
        editor->setFocus(Qt::OtherFocusReason);
        editor->moveCursor(QTextCursor::End);
    }
}

void HistoryView::saveCorrection()
{
    if (!editing_)
        return;
    const QString id = *editing_;
    const auto &history = state_.history();
    const auto found = std::find_if(history.begin(), history.end(), [&](const HistoryEntry &e) { return e.id == id; });
    // An unchanged draft, or an entry that has left the history meanwhile, sends nothing.
    const bool changed = found != history.end() && found->text != draft_;
    editing_.reset();
    rebuild();
    if (changed)
        actions_.reportCorrection(id, draft_, {});
}

void HistoryView::cancelCorrection()
{
    editing_.reset();
    rebuild();
}

void HistoryView::remove(const QString &id)
{
    actions_.discard(id, {});
}

HistoryRow *HistoryView::row(const QString &id) const
{
    return rows_.value(id, nullptr);
}

QDateTime HistoryView::now() const
{
    const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.wallNow().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(since.count(), QTimeZone::utc());
}

void HistoryView::followState()
{
    // The state publishes its history on every refresh (every 15 s while the pane is shown),
    // mostly unchanged: a redraw then would only take the editor from under the user's fingers.
    if (state_.history() == shownHistory_ && state_.settings().retainAudio == shownRetainAudio_ &&
        state_.settings().trigger == shownTrigger_)
        return;
    rebuild();
}

void HistoryView::indexDays()
{
    const QDateTime at = now();
    const QDate today = at.isValid() ? at.toTimeZone(zone_).date() : QDate();
    if (index_.valid && index_.today == today && shownHistory_ == state_.history())
        return;
    // The groups do not depend on the query, and a group keeps the history's order: the groups of
    // the matches are the groups of the whole history with the other entries left out.
    index_.groups = days(state_.history(), at, zone_);
    index_.lowered.clear();
    for (const DayGroup &group : std::as_const(index_.groups)) {
        QStringList lowered;
        lowered.reserve(group.entries.size());
        for (const HistoryEntry &entry : group.entries)
            lowered << locale_.toLower(entry.text);
        index_.lowered << lowered;
    }
    index_.today = today;
    index_.valid = true;
}

QList<DayGroup> HistoryView::matchingDays() const
{
    // As days(history::filtered(...)): the same test as history::matches, on the texts lowered once.
    if (query_.isEmpty())
        return index_.groups;
    const QString query = locale_.toLower(query_);
    QList<DayGroup> matching;
    for (qsizetype g = 0; g < index_.groups.size(); ++g) {
        const DayGroup &group = index_.groups[g];
        DayGroup kept{group.title, {}};
        for (qsizetype k = 0; k < group.entries.size(); ++k)
            if (index_.lowered[g][k].contains(query))
                kept.entries << group.entries[k];
        if (!kept.entries.isEmpty())
            matching << std::move(kept);
    }
    return matching;
}

void HistoryView::rebuild(Rows rows)
{
    indexDays();
    shownHistory_ = state_.history();
    shownRetainAudio_ = state_.settings().retainAudio;
    shownTrigger_ = state_.settings().trigger;
    // The correction goes on in the new editor where it stood in the old one.
    std::optional<int> cursor;
    bool editorFocused = false;
    if (HistoryRow *edited = editing_ ? row(*editing_) : nullptr; edited && edited->draftEditor()) {
        const QPlainTextEdit *editor = edited->draftEditor()->editor();
        cursor = editor->textCursor().position();
        editorFocused = editor->hasFocus();
    }

    header_->setSubtitle(history::subtitle(state_.history().size()));
    groups_ = matchingDays();
    keptRows_.clear();
    if (rows == Rows::keep)
        for (HistoryRow *shown : std::as_const(rows_))
            if (!shown->isOpen() && !shown->isEditing())
                keptRows_.insert(shown->entry().id, shown);
    rows_.clear();
    groupTitles_.clear();
    groupsStack_ = nullptr;
    building_ = Building{};
    // The open row and the one under correction are always made, however far down they are.
    qsizetype index = 0;
    for (const DayGroup &group : std::as_const(groups_))
        for (const HistoryEntry &entry : group.entries) {
            ++index;
            if (entry.id == opened_ || entry.id == editing_)
                rowLimit_ = std::max(rowLimit_, index);
        }
    const bool rowsWereShown = content_ && !emptyTitle_;
    emptyTitle_ = nullptr;
    emptyHint_ = nullptr;
    // The old content may hold the widget whose click led here: it goes once the event is done.
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = groups_.isEmpty() ? makeEmptyState() : makeGroups(groups_);
    // The rows not taken over go with the old content.
    keptRows_.clear();
    pageLayout_->insertWidget(1, content_);
    if (groups_.isEmpty() && rowsWereShown)
        enter(content_);
    enterChangedRows();
    shownOpened_ = opened_;
    shownEditing_ = editing_;

    if (HistoryRow *edited = editing_ ? row(*editing_) : nullptr; edited && edited->draftEditor() && cursor) {
        QPlainTextEdit *editor = edited->draftEditor()->editor();
        QTextCursor at = editor->textCursor();
        at.setPosition(std::min(*cursor, int(editor->document()->characterCount()) - 1));
        editor->setTextCursor(at);
        if (editorFocused)
            editor->setFocus(Qt::OtherFocusReason);
    }
}

void HistoryView::enterChangedRows()
{
    // A row shows its actions while open, and the editor with its own buttons under correction:
    // the rows whose look changed since the last drawing bring their new parts in.
    QStringList ids;
    if (editing_)
        ids << *editing_;
    if (opened_ && opened_ != editing_)
        ids << *opened_;
    for (const QString &id : std::as_const(ids)) {
        HistoryRow *changed = row(id);
        if (!changed)
            continue;
        const bool wasEditing = shownEditing_ == id;
        const bool wasOpen = wasEditing || shownOpened_ == id;
        if (changed->isEditing() && !wasEditing) {
            enter(changed->actionLine());
            enter(changed->draftEditor());
        } else if (!changed->isEditing() && (!wasOpen || wasEditing)) {
            enter(changed->actionLine());
        }
    }
}

QWidget *HistoryView::makeGroups(const QList<DayGroup> &groups)
{
    groupsStack_ = new PageStack(QMargins(), kSectionSpacing);
    building_ = Building{};
    buildRows(groups);
    groupsEntered_ = true;
    return groupsStack_;
}

void HistoryView::buildRows(const QList<DayGroup> &groups)
{
    while (building_.group < groups.size() && building_.rows < rowLimit_) {
        const DayGroup &group = groups[building_.group];
        if (building_.inGroup == 0)
            building_.section = makeGroup(group, int(building_.group));
        QVBoxLayout *rows = building_.section->cardLayout();
        const auto &entries = group.entries;
        while (building_.inGroup < entries.size() && building_.rows < rowLimit_) {
            const qsizetype k = building_.inGroup;
            if (k > 0)
                rows->addWidget(new ui::InsetDivider(kDividerInset, 1, 1, building_.section->card()));
            rows->addWidget(makeRow(entries[k], k == 0, k == entries.size() - 1, building_.section->card()));
            ++building_.inGroup;
            ++building_.rows;
        }
        if (building_.inGroup == entries.size()) {
            ++building_.group;
            building_.inGroup = 0;
        }
    }
}

qsizetype HistoryView::rowsBuilt() const
{
    return building_.rows;
}

void HistoryView::buildMoreWhenNearTheEnd()
{
    // More rows are made once less than a quarter of a screen remains below what is shown (and
    // while the rows made do not fill the screen).
    const QScrollBar *bar = scroll_->verticalScrollBar();
    const qsizetype all =
        std::accumulate(groups_.begin(), groups_.end(), qsizetype(0),
                        [](qsizetype sum, const DayGroup &group) { return sum + group.entries.size(); });
    if (!groupsStack_ || building_.rows >= all || bar->maximum() - bar->value() >= scroll_->viewport()->height() / 4)
        return;
    rowLimit_ = building_.rows + kRowBatch;
    buildRows(groups_);
}

CardSection *HistoryView::makeGroup(const DayGroup &group, int position)
{
    auto *section = new CardSection(group.title, QString::number(group.entries.size()), groupsStack_);
    groupTitles_ << section->title();
    groupsStack_->addSection(section, PageStack::Edges{false, true, true});
    if (!groupsEntered_)
        ui::appear(section, std::min(position + 1, kMaxAppearIndex));
    return section;
}

HistoryRow *HistoryView::makeRow(const HistoryEntry &entry, bool first, bool last, QWidget *parent)
{
    HistoryRow::Look look;
    look.first = first;
    look.last = last;
    look.editing = editing_ == entry.id;
    look.open = look.editing || opened_ == entry.id;
    look.draft = draft_;
    if (HistoryRow *kept = keptRow(entry, look, parent)) {
        rows_.insert(entry.id, kept);
        return kept;
    }
    auto *made = new HistoryRow(entry, look, zone_, locale_, clock_, clipboard_, parent);
    const QString id = entry.id;
    connect(made, &HistoryRow::clicked, this, [this, id] { clickRow(id); });
    connect(made, &HistoryRow::correctRequested, this, [this, id] { startCorrection(id); });
    connect(made, &HistoryRow::removeRequested, this, [this, id] { remove(id); });
    connect(made, &HistoryRow::saveRequested, this, &HistoryView::saveCorrection);
    connect(made, &HistoryRow::cancelRequested, this, &HistoryView::cancelCorrection);
    connect(made, &HistoryRow::retryRequested, this, [this, id] { actions_.retry(id); });
    connect(made, &HistoryRow::draftEdited, this, [this](const QString &draft) { draft_ = draft; });
    rows_.insert(id, made);
    return made;
}

HistoryRow *HistoryView::keptRow(const HistoryEntry &entry, const HistoryRow::Look &look, QWidget *parent)
{
    // Only a closed row is taken over: an open one brings its actions in anew, and the editor's
    // row is made again around the draft.
    if (look.open || look.editing)
        return nullptr;
    HistoryRow *kept = keptRows_.take(entry.id);
    if (!kept)
        return nullptr;
    const HistoryRow::Look &was = kept->look();
    if (!(kept->entry() == entry) || was.first != look.first || was.last != look.last)
        return nullptr; // it stays in the old content and goes with it
    // Its connections carry its entry's id, which has not changed. Not hidden by hand, it shows
    // with its new card.
    kept->setParent(parent);
    return kept;
}

QWidget *HistoryView::makeEmptyState()
{
    auto *empty = new QWidget;
    auto *layout = new QVBoxLayout(empty);
    layout->setContentsMargins(0, kEmptyPadding, 0, kEmptyPadding);
    layout->setSpacing(kEmptySpacing);
    layout->setAlignment(Qt::AlignHCenter);

    // The orb's frame is the orb widget itself (it draws the orb centred in it), so that its halo
    // reaches beyond the frame into the empty state.
    auto *orb = new ui::AuraOrb(empty);
    orb->setMood(ui::AuraMood::Calm);
    orb->setLevel(0);
    orb->setOrbSize(kOrbSize);
    orb->setFixedSize(kOrbFrame, kOrbFrame);
    layout->addWidget(orb, 0, Qt::AlignHCenter);

    emptyTitle_ = textLabel(history::emptyTitle(query_), ui::Typo::headline, ui::Palette::ink, empty);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(emptyTitle_, 0, Qt::AlignHCenter);

    const QString hint = history::emptyHint(query_, state_.settings().retainAudio, state_.settings().trigger.action());
    if (!hint.isEmpty()) {
        emptyHint_ = textLabel(hint, ui::Typo::callout, ui::Palette::ink2, empty);
        emptyHint_->setAlignment(Qt::AlignHCenter);
        emptyHint_->setWordWrap(true);
        // As wide as its one line, at most kHintWidth; longer texts wrap, centred line by line.
        const int natural = int(std::ceil(QFontMetricsF(emptyHint_->font()).horizontalAdvance(hint))) + 2;
        const int width = std::min(kHintWidth, natural);
        emptyHint_->setFixedSize(width, emptyHint_->heightForWidth(width));
        layout->addWidget(emptyHint_, 0, Qt::AlignHCenter);
    }
    return empty;
}

void HistoryView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!watching_) {
        watching_ = true;
        state_.watchHistory();
    }
}

void HistoryView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    stopWatching();
}

void HistoryView::stopWatching()
{
    if (!watching_)
        return;
    watching_ = false;
    if (state_.historyWatchers() > 0)
        state_.unwatchHistory();
}

QSize HistoryView::sizeHint() const
{
    return {736, 660};
}

} // namespace ravlo::shell
