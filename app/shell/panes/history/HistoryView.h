#pragma once

#include "HistoryGroups.h"
#include "HistoryRow.h"

#include <core/keys/Trigger.h>

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace ravlo {
class AppState;
class Clipboard;
class Clock;
} // namespace ravlo

namespace ravlo::ui {
class GroupTitle;
class PaneHeader;
class WellField;
} // namespace ravlo::ui

namespace ravlo::shell {

class CardSection;
class HistoryActions;
class PageStack;

// The History pane of the main window: every dictation of the state's history, grouped by day,
// with a search over the texts, and rows that open to copy, correct or remove a dictation. A
// recording not transcribed does not open; its "Retry" hands the id to `actions.retry`.
//
// The page scrolls: the header (PaneHeader "History" with the count of the whole history, and
// the search field, 240 wide, at its trailing end), 26 below it either the day groups (26
// apart: a GroupTitle with the group's count of matches, 10 above a card of rows with
// half-point dividers inset 64) or the empty state (the calm orb, the title, and the hint for an
// empty search).
//
// View state (query, opened, editing, draft) lives as long as the pane. A row is open while
// opened or editing holds its id. A click on a row under correction does nothing; otherwise it
// opens the row, or closes it when it was the open one. "Correct a word" copies the text into the
// draft and puts the row under correction; "Save correction" hands the draft to
// `actions.reportCorrection` (only when it differs from the text: an unchanged save sends
// nothing) and ends the correction; "Cancel" ends it; "Remove" hands the id to
// `actions.discard`. The pane redraws on every change of the history, the settings and its view
// state; a publication of the same history and settings changes nothing. A row's new action
// line, a new editor and an empty state that replaces rows enter with a blur-fade (progress 0,
// 6 lower, blurred 6, to 1 on Motion::smooth). Days are calendar days of `timeZone()`, times
// and case rules those of `locale()` (the system's unless set), "now" is `clock`'s wall time.
//
// While the pane is shown it counts as one history watcher of `state` (watchHistory() when
// shown, unwatchHistory() when hidden or destroyed, never twice, never below zero).
//
// `state`, `actions`, `clock` and `clipboard` must outlive the pane. Nothing reaches the pane
// after it is destroyed: its connections end with it and it hands the actions no callback.
// GUI thread only.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSearchWidth = 240;
    static constexpr int kSideMargin = 44;
    static constexpr int kTopMargin = 46;
    static constexpr int kSectionSpacing = 26;
    static constexpr int kDividerInset = 64;
    static constexpr int kEmptyPadding = 56;
    static constexpr int kHintWidth = 360;
    // Rows are made as the page needs them: the first ones with the page, then a batch more each
    // time less than a quarter of a screen remains below the shown part (a long history would otherwise
    // cost its whole length in widgets before the first picture).
    static constexpr qsizetype kFirstRows = 10;
    static constexpr qsizetype kRowBatch = 12;

    HistoryView(AppState &state, HistoryActions &actions, Clock &clock, Clipboard &clipboard,
                QWidget *parent = nullptr);
    ~HistoryView() override;

    // The entries grouped into "Today", "Yesterday" and "Earlier" by calendar days in `zone`.
    static QList<DayGroup> days(const QList<HistoryEntry> &entries, const QDateTime &now, const QTimeZone &zone);

    const QTimeZone &timeZone() const { return zone_; }
    const QLocale &locale() const { return locale_; }
    // Pins the calendar's zone and the locale (tests and pictures); redraws.
    void setCalendar(const QTimeZone &zone, const QLocale &locale);

    const QString &query() const { return query_; }
    void setQuery(const QString &query);
    const std::optional<QString> &opened() const { return opened_; }
    const std::optional<QString> &editing() const { return editing_; }
    const QString &draft() const { return draft_; }

    // The row actions, as the rows' clicks and buttons call them.
    void clickRow(const QString &id);
    void startCorrection(const QString &id);
    void saveCorrection();
    void cancelCorrection();
    void remove(const QString &id);

    // What is shown now.
    const ui::PaneHeader &header() const { return *header_; }
    ui::WellField *searchField() const { return search_; }
    QList<DayGroup> groups() const { return groups_; }
    QList<ui::GroupTitle *> groupTitles() const { return groupTitles_; }
    // The row of entry `id`; null when the entry is not shown or its row is not made yet.
    HistoryRow *row(const QString &id) const;
    // How many rows are made so far.
    qsizetype rowsBuilt() const;
    // The empty state's title and hint; null while rows are shown (the hint also for a search).
    QLabel *emptyTitle() const { return emptyTitle_; }
    QLabel *emptyHint() const { return emptyHint_; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Whether a redraw may keep the closed rows whose entry and place did not change.
    enum class Rows { keep, remake };

    void makePage();
    void followState();
    void rebuild(Rows rows = Rows::keep);
    // The shown history's day groups and lower-cased texts, worked out again only when the
    // history, the calendar or today's date changed; and the groups of the entries that match
    // the query.
    void indexDays();
    QList<DayGroup> matchingDays() const;
    QWidget *makeGroups(const QList<DayGroup> &groups);
    // Makes the next rows of `groups`, with their groups' titles and cards, up to rowLimit_.
    void buildRows(const QList<DayGroup> &groups);
    void buildMoreWhenNearTheEnd();
    CardSection *makeGroup(const DayGroup &group, int position);
    QWidget *makeEmptyState();
    void enterChangedRows();
    HistoryRow *makeRow(const HistoryEntry &entry, bool first, bool last, QWidget *parent);
    // The row kept from the last drawing for `entry` with `look`, moved to `parent`; null when
    // there is none.
    HistoryRow *keptRow(const HistoryEntry &entry, const HistoryRow::Look &look, QWidget *parent);
    void stopWatching();
    QDateTime now() const;

    AppState &state_;
    HistoryActions &actions_;
    Clock &clock_;
    Clipboard &clipboard_;
    QTimeZone zone_;
    QLocale locale_;

    QString query_;
    std::optional<QString> opened_;
    std::optional<QString> editing_;
    QString draft_;

    bool watching_ = false;
    bool groupsEntered_ = false;
    QScrollArea *scroll_ = nullptr;
    QVBoxLayout *pageLayout_ = nullptr;
    ui::PaneHeader *header_ = nullptr;
    ui::WellField *search_ = nullptr;
    QPointer<QWidget> content_;
    // What the content shows of the state.
    QList<HistoryEntry> shownHistory_;
    bool shownRetainAudio_ = true;
    Trigger shownTrigger_;
    // The open and corrected rows as last drawn: what changes from them enters with a blur-fade.
    std::optional<QString> shownOpened_;
    std::optional<QString> shownEditing_;
    QList<DayGroup> groups_;
    // Where the making of rows stands: the group and the entry in it to make next, the card
    // being filled, and the rows made.
    struct Building {
        qsizetype group = 0;
        qsizetype inGroup = 0;
        CardSection *section = nullptr;
        qsizetype rows = 0;
    };
    Building building_;
    qsizetype rowLimit_ = kFirstRows;
    PageStack *groupsStack_ = nullptr;
    QList<ui::GroupTitle *> groupTitles_;
    QHash<QString, HistoryRow *> rows_;
    // The closed rows of the last drawing, while a redraw may take them over: a row that shows
    // the same entry in the same place is moved into the new cards instead of made again (a
    // keystroke in the search keeps most rows, and making and laying out a row is what a
    // redraw costs).
    QHash<QString, HistoryRow *> keptRows_;
    // The shown history grouped by days, with every entry's text in the locale's lower case (in
    // the groups' order), for the calendar and the day they were worked out for.
    struct DayIndex {
        QList<DayGroup> groups;
        QList<QStringList> lowered;
        QDate today;
        bool valid = false;
    };
    DayIndex index_;
    QLabel *emptyTitle_ = nullptr;
    QLabel *emptyHint_ = nullptr;
};

} // namespace ravlo::shell
