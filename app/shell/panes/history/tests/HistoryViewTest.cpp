// The History pane offscreen over a state on fakes: its header, groups and empty states, the
// opening and correction of rows, removal, copying on the manual clock, the history watch, and
// the pane's end while the actions are still running.
#include "shell/tray/tests/TrayFixtures.h"

#include <shell/panes/history/CopyButton.h>
#include <shell/panes/history/DraftEditor.h>
#include <shell/panes/history/HistoryActions.h>
#include <shell/panes/history/HistoryRow.h>
#include <shell/panes/history/HistoryView.h>
#include <ui/testing/Pointer.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/Palette.h>
#include <ui/widgets/buttons/InkButton.h>
#include <ui/widgets/buttons/TonalButton.h>
#include <ui/widgets/cards/GroupTitle.h>
#include <ui/widgets/cards/PaneHeader.h>
#include <ui/widgets/cards/Tag.h>
#include <ui/widgets/controls/WellField.h>
#include <ui/widgets/surfaces/BlurFadeTransition.h>
#include <ui/widgets/text/TextBlock.h>

#include <clipboard/fake/FakeClipboard.h>
#include <core/state/KeptRecording.h>
#include <engine/protocol/tests/ScriptedSocketServer.h>
#include <engine/supervisor/DaemonSupervisor.h>
#include <engine/supervisor/EngineIdentity.h>
#include <testing/WaitUntil.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace ravlo::shell {
namespace {

using namespace ui::testing;

// Noon keeps the sample entries clear of midnight: one made an hour earlier is still today in
// Berlin, and one made 86400 seconds earlier falls on the day before.
constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin

// The actions the pane asked for, in order, with their callbacks held until finish().
class RecordedActions final : public HistoryActions {
public:
    // Logs the request as one line and keeps the callback without calling it, so to the pane the
    // correction is still running until finish().
    void reportCorrection(const QString &entryID, const QString &corrected, std::function<void()> done) override
    {
        calls << QStringLiteral("correct %1 %2").arg(entryID, corrected);
        pending.push_back(std::move(done));
    }
    void discard(const QString &entryID, std::function<void()> done) override
    {
        calls << QStringLiteral("discard %1").arg(entryID);
        pending.push_back(std::move(done));
    }
    void finish()
    {
        // Callbacks run in the order of the requests, and an empty one is skipped. A callback must
        // not request another action here, because that would add to the vector while it is being
        // walked.
        for (auto &done : pending)
            if (done)
                done();
        pending.clear();
    }

    QStringList calls;
    std::vector<std::function<void()>> pending;
};

// Each test gets a fresh state on the manual clock, with recorded actions and a fake clipboard. A
// test makes its pane as a local with pane(), so the pane is gone before TearDown() drops the
// state it refers to.
class HistoryViewTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // The wall time is set before the state is built on this clock, so the state does not
        // start out on another day.
        clock.setWallNow(std::chrono::system_clock::from_time_t(kNow));
        state = std::make_unique<testing::TrayState>(clock);
    }
    void TearDown() override
    {
        // The state was built on the inherited clock, so it goes before the base class tears down.
        state.reset();
        UiTest::TearDown();
    }

    // The instant is fixed, but it is expressed in the machine's own zone. Checks that need a time
    // of day convert it with toTimeZone() first.
    QDateTime now() const { return QDateTime::fromSecsSinceEpoch(kNow); }

    // Three dictations: two today (one into Mousepad), one yesterday without an application.
    QList<HistoryEntry> sample() const
    {
        // The last argument is the age in seconds: 600 is 11:50, 3600 is 11:00, and 86400 is noon
        // on 9 June, all in Berlin. The newest entry comes first.
        QList<HistoryEntry> list;
        list << testing::entry("u1", "Move the meeting to Thursday", QStringLiteral("Mousepad"), now(), 600);
        list << testing::entry("u2", "Thanks, that works", QStringLiteral("Thunderbird"), now(), 3600);
        list << testing::entry("u3", "The nodes joined the cluster", std::nullopt, now(), 86400);
        return list;
    }

    // The history is published before the view exists, so the first drawing already shows it. The
    // caller owns the pane and may destroy it early.
    std::unique_ptr<HistoryView> pane(const QList<HistoryEntry> &history)
    {
        (*state)->setHistory(history);
        auto made = std::make_unique<HistoryView>(**state, actions, clock, clipboard);
        // Without a fixed calendar the day groups and the times would follow the machine running
        // the test.
        made->setCalendar(QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates));
        // The size matters to the test of a long history, which needs a page too short for forty
        // rows.
        made->resize(736, 660);
        made->show();
        settle();
        return made;
    }

    static QStringList titles(const HistoryView &view)
    {
        QStringList out;
        // Gives "Title count", as in "Today 2". A title without a detail would end in a space.
        for (const ui::GroupTitle *title : view.groupTitles())
            out << title->text() + QLatin1Char(' ') + title->detail().value_or(QString());
        return out;
    }

    // Held by pointer because it can only be built once SetUp() has set the clock, and has to go
    // before the base class tears down. The double dereference in the tests reaches the state
    // inside the fixture.
    std::unique_ptr<testing::TrayState> state;
    // Owned by the fixture, not by the pane, so held callbacks can still be run after the pane has
    // been destroyed.
    RecordedActions actions;
    FakeClipboard clipboard;
};

TEST_F(HistoryViewTest, HeaderCountsTheWholeHistoryWhileGroupsCountTheMatches)
{
    auto view = pane(sample());
    EXPECT_EQ(view->header().title(), QStringLiteral("History"));
    EXPECT_EQ(view->header().subtitle(), QStringLiteral("3 dictations, kept on this computer."));
    EXPECT_EQ(view->header().trailing(), view->searchField());
    EXPECT_EQ(view->searchField()->width(), HistoryView::kSearchWidth);
    EXPECT_EQ(titles(*view), QStringList({"Today 2", "Yesterday 1"}));

    // Typing goes through the line edit, so this also checks that the field is wired to the pane's
    // query. "THE" is in "the meeting" and in "The nodes", but "Thanks, that works" has only
    // "tha".
    view->searchField()->lineEdit()->setText(QStringLiteral("THE"));
    EXPECT_EQ(view->query(), QStringLiteral("THE"));
    EXPECT_EQ(view->header().subtitle(), QStringLiteral("3 dictations, kept on this computer."));
    EXPECT_EQ(titles(*view), QStringList({"Today 1", "Yesterday 1"}));
    EXPECT_NE(view->row("u1"), nullptr);
    EXPECT_EQ(view->row("u2"), nullptr);

    // A dictation without an application has no name and no leading separator.
    EXPECT_EQ(view->row("u3")->metaParts().first(),
              QLocale(QLocale::English)
                  .toString(now().addSecs(-86400).toTimeZone(QTimeZone("Europe/Berlin")).time(), QLocale::ShortFormat));
    EXPECT_EQ(view->row("u1")->metaParts().mid(0, 2), QStringList({"Mousepad", "·"}));
}

TEST_F(HistoryViewTest, ASearchKeepsUnchangedRowsAndFollowsTheDayTheHistoryAndTheCalendar)
{
    auto view = pane(sample());
    // Kept to compare addresses: the same pointer after the search means the row was not built
    // anew.
    HistoryRow *thanks = view->row("u2");
    ASSERT_NE(thanks, nullptr);
    // All three texts contain "th", so groups and places stay as they were while the query
    // changes.
    view->setQuery(QStringLiteral("th"));
    EXPECT_EQ(titles(*view), QStringList({"Today 2", "Yesterday 1"}));
    EXPECT_EQ(view->row("u2"), thanks) << "a row whose entry and place did not change is kept";

    // The next day the same search groups by the new day.
    clock.setWallNow(std::chrono::system_clock::from_time_t(kNow + 86400));
    // "t" still matches all three, so only the new day can move them: u1 and u2 become yesterday,
    // and u3, now two days old, becomes earlier.
    view->setQuery(QStringLiteral("t"));
    EXPECT_EQ(titles(*view), QStringList({"Yesterday 2", "Earlier 1"}));

    // A corrected entry shows its new text, and the search looks for it.
    QList<HistoryEntry> corrected = sample();
    corrected[1].text = QStringLiteral("Thanks, that worked");
    corrected[1].edited = true;
    (*state)->setHistory(corrected);
    // The row is looked up again after the history changed, since a changed entry may have been
    // given a new row.
    ASSERT_NE(view->row("u2"), nullptr);
    ASSERT_NE(view->row("u2")->textBlock(), nullptr);
    EXPECT_EQ(view->row("u2")->textBlock()->text(), QStringLiteral("Thanks, that worked"));
    EXPECT_NE(view->row("u2")->correctedTag(), nullptr);
    // The old text said "works", so "worked" can only be found in the corrected one. The clock
    // still stands on the next day, hence Yesterday.
    view->setQuery(QStringLiteral("worked"));
    EXPECT_EQ(titles(*view), QStringList({"Yesterday 1"}));

    // Another calendar gives every row its times in it.
    const QTimeZone newYork("America/New_York");
    view->setCalendar(newYork, QLocale(QLocale::English, QLocale::UnitedStates));
    // u2 was made at 11:00 in Berlin, which is 05:00 in New York. The expected text comes from
    // QLocale because the exact short format depends on its locale data.
    const QString time = QLocale(QLocale::English, QLocale::UnitedStates)
                             .toString(now().addSecs(-3600).toTimeZone(newYork).time(), QLocale::ShortFormat);
    EXPECT_TRUE(view->row("u2")->metaParts().contains(time)) << view->row("u2")->metaParts().join(' ').toStdString();
}

TEST_F(HistoryViewTest, EmptyStatesFollowTheSearchAndTheSettings)
{
    auto view = pane({});
    EXPECT_EQ(view->header().subtitle(), QStringLiteral("Everything you dictate, kept on this computer."));
    ASSERT_NE(view->emptyTitle(), nullptr);
    EXPECT_EQ(view->emptyTitle()->text(), QStringLiteral("Nothing dictated yet"));
    // The title can quote the query, so markup typed into the search has to show as typed.
    EXPECT_EQ(view->emptyTitle()->textFormat(), Qt::PlainText);
    ASSERT_NE(view->emptyHint(), nullptr);
    EXPECT_EQ(view->emptyHint()->text(), QStringLiteral("Hold right Ctrl anywhere and speak."));

    // Changes are made on a copy and take effect when the whole is published with setSettings();
    // the pane then redraws its hint without being asked.
    Settings settings = (*state)->settings();
    settings.trigger = Trigger::controlOptionD;
    (*state)->setSettings(settings);
    EXPECT_EQ(view->emptyHint()->text(), QStringLiteral("Press Ctrl+Alt+D anywhere and speak."));

    settings.retainAudio = false;
    (*state)->setSettings(settings);
    // Fetched again after each change, because a redraw may replace the label. The trigger is
    // still Ctrl+Alt+D here, but switched-off recordings take precedence over it.
    ASSERT_NE(view->emptyHint(), nullptr);
    EXPECT_TRUE(view->emptyHint()->text().startsWith(QStringLiteral("Keeping recordings is switched off")));
    EXPECT_LE(view->emptyHint()->maximumWidth(), HistoryView::kHintWidth);
    EXPECT_TRUE(view->emptyHint()->alignment() & Qt::AlignHCenter);

    // A search without matches quotes the query and has no second line, with or without history.
    view->setQuery(QStringLiteral("<i>zebra"));
    // Recordings are still switched off and the history is still empty, yet neither is mentioned:
    // the search decides the text.
    EXPECT_EQ(view->emptyTitle()->text(), QStringLiteral("Nothing you said matches “<i>zebra”"));
    EXPECT_EQ(view->emptyHint(), nullptr);
    (*state)->setHistory(sample());
    // Three entries have now arrived and none holds the query, so the empty state stays and no
    // group title appears.
    ASSERT_NE(view->emptyTitle(), nullptr);
    EXPECT_EQ(view->emptyHint(), nullptr);
    EXPECT_TRUE(view->groupTitles().isEmpty());
}

TEST_F(HistoryViewTest, ClicksOpenOneRowAtATimeAndNeverTheRowUnderCorrection)
{
    auto view = pane(sample());
    // A point near the corner hits the row itself and not one of its buttons.
    click(*view->row("u1"), QPointF(4, 4));
    EXPECT_EQ(view->opened(), QStringLiteral("u1"));
    EXPECT_TRUE(view->row("u1")->isOpen());
    EXPECT_NE(view->row("u1")->copyButton(), nullptr);
    EXPECT_EQ(view->row("u2")->copyButton(), nullptr);
    // The open row is filled with the raised colour.
    const QImage open = render(*view->row("u1"));
    // Sampled near the left edge at half height, to read the row's fill.
    EXPECT_TRUE(near(open.pixelColor(4, open.height() / 2), ui::Palette::raised.on(view->row("u1"))));
    // The first row of its card follows the card's rounded corner.
    EXPECT_EQ(open.pixelColor(0, 0).alpha(), 0);

    click(*view->row("u3"), QPointF(4, 4));
    EXPECT_EQ(view->opened(), QStringLiteral("u3"));
    EXPECT_FALSE(view->row("u1")->isOpen());
    // A second click on the open row closes it, leaving no row open.
    click(*view->row("u3"), QPointF(4, 4));
    EXPECT_EQ(view->opened(), std::nullopt);

    click(*view->row("u2"), QPointF(4, 4));
    // The button can be pressed only because the row was opened first; a closed row does not offer
    // it.
    click(*view->row("u2")->correctButton());
    ASSERT_EQ(view->editing(), QStringLiteral("u2"));
    // On any ordinary open row this click would close it. Under correction it has to do nothing,
    // or a stray click beside the editor would lose the draft.
    click(*view->row("u2"), QPointF(4, 4));
    EXPECT_EQ(view->editing(), QStringLiteral("u2"));
    EXPECT_EQ(view->opened(), QStringLiteral("u2"));
    // A row under correction and another open row show together.
    click(*view->row("u1"), QPointF(4, 4));
    // The pane keeps the opened id and the edited id apart: u1 is now the opened one while u2
    // remains the one under correction.
    EXPECT_TRUE(view->row("u1")->isOpen());
    EXPECT_TRUE(view->row("u2")->isEditing());
}

TEST_F(HistoryViewTest, SavingAChangedDraftReportsItAndAnUnchangedOneSendsNothing)
{
    auto view = pane(sample());
    click(*view->row("u1"), QPointF(4, 4));
    click(*view->row("u1")->correctButton());
    // Looked up after the click, since starting a correction changes what the row shows. The copy
    // button gives way to the editor.
    HistoryRow *row = view->row("u1");
    ASSERT_NE(row->draftEditor(), nullptr);
    EXPECT_EQ(row->draftEditor()->text(), QStringLiteral("Move the meeting to Thursday"));
    EXPECT_EQ(row->copyButton(), nullptr);

    // Unchanged: the editor closes, nothing is sent, the row stays open.
    click(*row->saveButton());
    EXPECT_EQ(view->editing(), std::nullopt);
    EXPECT_EQ(view->opened(), QStringLiteral("u1"));
    EXPECT_TRUE(actions.calls.isEmpty());

    // Cancel drops the edit.
    click(*view->row("u1")->correctButton());
    view->row("u1")->draftEditor()->editor()->setPlainText(QStringLiteral("Move the meeting to Friday"));
    click(*view->row("u1")->cancelButton());
    EXPECT_EQ(view->editing(), std::nullopt);
    EXPECT_TRUE(actions.calls.isEmpty());

    // A new correction starts from the entry's text again; saving sends the draft.
    click(*view->row("u1")->correctButton());
    // The cancelled "Friday" draft must not come back: each correction begins from the entry, not
    // from the last draft.
    EXPECT_EQ(view->draft(), QStringLiteral("Move the meeting to Thursday"));
    view->row("u1")->draftEditor()->editor()->setPlainText(QStringLiteral("Move the meeting to Friday"));
    click(*view->row("u1")->saveButton());
    EXPECT_EQ(actions.calls, QStringList({"correct u1 Move the meeting to Friday"}));
    // The callback has not been run, so the editor closes on saving and does not wait for the
    // reply.
    EXPECT_EQ(view->editing(), std::nullopt);
    EXPECT_EQ(view->opened(), QStringLiteral("u1"));

    // Starting a correction on another row moves the editor there with that row's text.
    click(*view->row("u1")->correctButton());
    // Called directly, without opening u3 first. There is one editor for the whole pane, so u1
    // loses its own.
    view->startCorrection(QStringLiteral("u3"));
    EXPECT_EQ(view->editing(), QStringLiteral("u3"));
    EXPECT_EQ(view->draft(), QStringLiteral("The nodes joined the cluster"));
    EXPECT_EQ(view->row("u1")->draftEditor(), nullptr);
}

TEST_F(HistoryViewTest, ARefreshOfTheHistoryKeepsTheCorrectionWhereItStood)
{
    auto view = pane(sample());
    view->startCorrection(QStringLiteral("u1"));
    DraftEditor *editor = view->row("u1")->draftEditor();
    editor->editor()->setPlainText(QStringLiteral("Move the meeting to Friday"));
    // textCursor() returns a copy, so the moved cursor has to be set back. Position 9 stands after
    // "Move the ", just before "meeting"; it is set after the draft because setPlainText() resets
    // the cursor.
    QTextCursor cursor = editor->editor()->textCursor();
    cursor.setPosition(9);
    editor->editor()->setTextCursor(cursor);

    // The same history published again (as every refresh does) leaves the editor alone.
    (*state)->setHistory(sample());
    EXPECT_EQ(view->row("u1")->draftEditor(), editor);

    // A new dictation redraws the list; the correction goes on with its draft and cursor.
    QList<HistoryEntry> more = sample();
    // Five seconds old, so it belongs at the front of a list ordered from newest to oldest, and it
    // pushes u1 down one place.
    more.prepend(testing::entry("u0", "Fresh", std::nullopt, now(), 5));
    (*state)->setHistory(more);
    ASSERT_NE(view->row("u0"), nullptr);
    // After a real redraw the editor may be another widget, so draft and cursor are compared here
    // instead of the address.
    ASSERT_NE(view->row("u1")->draftEditor(), nullptr);
    EXPECT_EQ(view->row("u1")->draftEditor()->text(), QStringLiteral("Move the meeting to Friday"));
    EXPECT_EQ(view->row("u1")->draftEditor()->editor()->textCursor().position(), 9);
}

TEST_F(HistoryViewTest, AnEditedEntryShowsTheCorrectedTagOpenOrClosed)
{
    QList<HistoryEntry> history = sample();
    // The tag follows the entry's own flag, so it appears although nothing was corrected in this
    // pane.
    history[1].edited = true;
    auto view = pane(history);
    ASSERT_NE(view->row("u2")->correctedTag(), nullptr);
    EXPECT_EQ(view->row("u2")->correctedTag()->text(), QStringLiteral("Corrected"));
    EXPECT_EQ(view->row("u1")->correctedTag(), nullptr);
    click(*view->row("u2"), QPointF(4, 4));
    EXPECT_NE(view->row("u2")->correctedTag(), nullptr);
}

// A part's entrance: moving from transparent towards its place, then at rest there.
static void expectEntering(QWidget *part, const char *what)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the text passed in
    // tells which part was missing.
    ASSERT_NE(part, nullptr) << what;
    // Only direct children count; otherwise the transition of a part nested inside would be taken
    // for this one.
    auto *transition = part->findChild<ui::BlurFadeTransition *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(transition, nullptr) << what;
    EXPECT_TRUE(transition->shown()) << what;
    // The manual clock has not moved since the change, so an entrance that has just begun cannot
    // be complete.
    EXPECT_LT(transition->progress(), 1.0) << what;
}

static bool hasEntrance(QWidget *part)
{
    // Tells whether a transition is attached, not whether it is moving: one that has finished can
    // still be there.
    return part->findChild<ui::BlurFadeTransition *>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

TEST_F(HistoryViewTest, WhatANewLookAddsEntersWithABlurFadeAndWhatStaysDoesNot)
{
    auto view = pane(sample());
    click(*view->row("u1"), QPointF(4, 4));
    expectEntering(view->row("u1")->actionLine(), "the open row's actions");
    // Two seconds outlast the fade. The transition stays attached but is at rest with progress
    // 1.0.
    advance(2.0);
    auto *transition = view->row("u1")->actionLine()->findChild<ui::BlurFadeTransition *>();
    EXPECT_EQ(transition->progress(), 1.0);
    EXPECT_FALSE(transition->isMoving());

    // A redraw that keeps the row open (a search that still finds it) brings nothing in again.
    view->setQuery(QStringLiteral("meeting"));
    ASSERT_NE(view->row("u1"), nullptr);
    // After the redraw the action line carries no transition at all, not even a finished one: the
    // actions were already on view, so they do not enter again.
    EXPECT_FALSE(hasEntrance(view->row("u1")->actionLine()));

    click(*view->row("u1")->correctButton());
    expectEntering(view->row("u1")->draftEditor(), "the editor");
    expectEntering(view->row("u1")->actionLine(), "the correction's buttons");
    click(*view->row("u1")->cancelButton());
    expectEntering(view->row("u1")->actionLine(), "the open row's actions again");

    // Rows that give way to the empty state: it comes in; the first drawing of a pane does not.
    view->setQuery(QStringLiteral("nothing like this"));
    ASSERT_NE(view->emptyTitle(), nullptr);
    // The title's parent holds the empty state as a whole, and it is this whole that enters.
    QWidget *empty = view->emptyTitle()->parentWidget();
    expectEntering(empty, "the empty state");
    view->setQuery(QStringLiteral("still nothing"));
    // One empty result following another counts as staying, although the quoted query has changed.
    EXPECT_FALSE(hasEntrance(view->emptyTitle()->parentWidget()));
    auto fresh = pane({});
    EXPECT_FALSE(hasEntrance(fresh->emptyTitle()->parentWidget()));
}

TEST_F(HistoryViewTest, ALongHistoryMakesItsRowsAsThePageScrollsDown)
{
    // Forty dictations of today, ten minutes apart: one group, more rows than a screen holds.
    QList<HistoryEntry> history;
    // The ages run in steps of 60 seconds, from 60 for u0 to 2400 for u39, which is 11:20. All
    // forty are therefore today, with u0 on top.
    for (int i = 0; i < 40; ++i)
        history << testing::entry(QStringLiteral("u%1").arg(i), QStringLiteral("Dictation number %1").arg(i),
                                  QStringLiteral("Mousepad"), now(), 600.0 * (i + 1) / 10);
    auto view = pane(history);
    EXPECT_EQ(view->header().subtitle(), QStringLiteral("40 dictations, kept on this computer."));
    ASSERT_EQ(titles(*view), QStringList({"Today 40"})) << "the group counts every match, made or not";
    // The exact number depends on how many rows fill the page, so only its bounds are checked: at
    // least the first batch, but not everything.
    const qsizetype first = view->rowsBuilt();
    EXPECT_GE(first, HistoryView::kFirstRows);
    EXPECT_LT(first, 40);
    EXPECT_NE(view->row("u0"), nullptr);
    EXPECT_EQ(view->row("u39"), nullptr);

    // Scrolling to the end makes more, batch by batch, until every row is there.
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Each new batch moves the scroll bar's maximum, so the end has to be sought again every time.
    // Ten turns at most, so a pane that stops making rows fails the test instead of hanging it.
    for (int turn = 0; turn < 10 && view->rowsBuilt() < 40; ++turn) {
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        settle();
    }
    EXPECT_EQ(view->rowsBuilt(), 40);
    ASSERT_NE(view->row("u39"), nullptr);

    // A redraw of the state keeps what was made and the open row; a new search starts over.
    click(*view->row("u39"), QPointF(4, 4));
    history.removeFirst();
    (*state)->setHistory(history);
    // All forty were made before, so all 39 that remain are made again; falling back to the first
    // batch would take the open row and the scroll position away.
    EXPECT_EQ(view->rowsBuilt(), 39);
    ASSERT_NE(view->row("u39"), nullptr);
    EXPECT_TRUE(view->row("u39")->isOpen());
    view->setQuery(QStringLiteral("number"));
    // The query matches all 39 texts and the open row is the last, so the pane has to make rows
    // beyond its first batch to show it.
    EXPECT_NE(view->row("u39"), nullptr) << "the open row is made wherever it stands";
    // Closes u39, so that the next search has no open row to reach for.
    click(*view->row("u39"), QPointF(4, 4));
    // The trailing space counts, so this is a new query; it still matches every text, as each has
    // a space after "number". Only the rows made can differ.
    view->setQuery(QStringLiteral("number "));
    EXPECT_LT(view->rowsBuilt(), 39) << "a search shows its first rows first";
    EXPECT_EQ(view->row("u39"), nullptr);
    EXPECT_EQ(titles(*view), QStringList({"Today 39"}));
}

TEST_F(HistoryViewTest, RemoveDiscardsAndTheRowGoesWithTheShortenedHistory)
{
    auto view = pane(sample());
    click(*view->row("u1"), QPointF(4, 4));
    EXPECT_EQ(view->row("u1")->removeButton()->toolTip().contains(QStringLiteral("Remove, and learn nothing from it")),
              true);
    click(*view->row("u1")->removeButton());
    // The pane only asks for the removal. The row leaves when the state publishes a history
    // without the entry, which the test does next.
    EXPECT_EQ(actions.calls, QStringList({"discard u1"}));
    QList<HistoryEntry> shorter = sample();
    shorter.removeFirst();
    (*state)->setHistory(shorter);
    EXPECT_EQ(view->row("u1"), nullptr);
    // The open state belonged to u1 and must not pass to the row that takes its place.
    for (const QString &id : {QStringLiteral("u2"), QStringLiteral("u3")})
        EXPECT_FALSE(view->row(id)->isOpen()) << id.toStdString();
    EXPECT_EQ(view->header().subtitle(), QStringLiteral("2 dictations, kept on this computer."));
}

TEST_F(HistoryViewTest, CopyReadsCopiedUntilOnePointFourSecondsAfterTheFirstPress)
{
    auto view = pane(sample());
    click(*view->row("u2"), QPointF(4, 4));
    CopyButton *copy = view->row("u2")->copyButton();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    click(*copy);
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    // The fake logs each write as a line, which here shows the entry's text written as plain text.
    EXPECT_EQ(clipboard.writes(), QStringList({"text Thanks, that works plain"}));
    advance(1.0);
    // The second press, at 1.0 s, writes to the clipboard again but does not restart the
    // countdown.
    click(*copy);
    EXPECT_EQ(clipboard.writes().size(), 2);
    // Now at 1.35 s from the first press the text still reads "Copied"; at 1.45 s, past 1.4, it is
    // back. Had the second press restarted it, it would have lasted until 2.4 s.
    advance(0.35);
    EXPECT_EQ(copy->text(), QStringLiteral("Copied"));
    advance(0.1);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    // Passes 2.4 s, where a second countdown would have ended, to show that nothing changes then.
    advance(1.0);
    EXPECT_EQ(copy->text(), QStringLiteral("Copy"));
    EXPECT_FALSE(copy->isCopied());
}

// A recording the engine did not transcribe: its row says so, does not open, and its "Retry"
// reaches the actions; while the retry runs the tag replaces the button; a refresh from the
// engine keeps the row.
TEST_F(HistoryViewTest, ARecordingNotTranscribedOffersRetryAndOutlivesARefresh)
{
    // An entry with empty text, marked local and holding a recording: that is how the state
    // describes speech that has no transcription yet.
    HistoryEntry recording = testing::entry("local-1", QString(), QStringLiteral("Mousepad"), now(), 1200);
    recording.local = true;
    recording.recording = std::make_shared<const KeptRecording>();
    QList<HistoryEntry> history = sample();
    history.insert(1, recording); // between u1 (600 s ago) and u2 (3600 s ago)
    auto view = pane(history);

    HistoryRow *row = view->row("local-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->accessibleName(), HistoryRow::kNotTranscribedText);
    EXPECT_EQ(row->metaParts(),
              QStringList({"Mousepad", "·",
                           QLocale(QLocale::English, QLocale::UnitedStates)
                               .toString(now().addSecs(-1200).toTimeZone(QTimeZone("Europe/Berlin")).time(),
                                         QLocale::ShortFormat)}))
        << "no latency for a recording";
    ASSERT_NE(row->recordingTag(), nullptr);
    EXPECT_EQ(row->recordingTag()->text(), QStringLiteral("Not transcribed"));
    ASSERT_NE(row->retryButton(), nullptr);
    EXPECT_EQ(row->retryButton()->text(), QStringLiteral("Retry"));
    EXPECT_TRUE(row->retryButton()->isVisible()) << "shown without opening the row";
    EXPECT_EQ(row->copyButton(), nullptr);
    EXPECT_EQ(row->correctButton(), nullptr);
    EXPECT_EQ(row->retryingTag(), nullptr);

    // A retry is announced by a signal, unlike corrections and removals, so it is collected here
    // and not in the recorded calls.
    QStringList retries;
    QObject::connect(&actions, &HistoryActions::retryRequested, view.get(),
                     [&retries](const QString &id) { retries << id; });
    click(*row->retryButton());
    EXPECT_EQ(retries, QStringList({"local-1"}));
    click(*view->row("local-1"), QPointF(4, 4));
    EXPECT_EQ(view->opened(), std::nullopt) << "a recording without text does not open";
    // The row has no correct button, so the pane is asked directly; without a text it has to
    // refuse.
    view->startCorrection("local-1");
    EXPECT_EQ(view->editing(), std::nullopt);

    // Index 1 is where the recording was inserted. Publishing the flag is what swaps the button
    // for the tag.
    history[1].retrying = true;
    (*state)->setHistory(history);
    settle();
    row = view->row("local-1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->retryButton(), nullptr);
    ASSERT_NE(row->retryingTag(), nullptr);
    EXPECT_EQ(row->retryingTag()->text(), QStringLiteral("Transcribing…"));

    // The engine's history knows u1 and u2 only.
    const std::string reply = QStringLiteral("{\"ok\":true,\"entries\":["
                                             "{\"id\":\"u1\",\"created_at\":%1,\"text\":\"Move the meeting\","
                                             "\"duration_s\":2,\"latency_s\":0.4,\"edited\":false},"
                                             "{\"id\":\"u2\",\"created_at\":%2,\"text\":\"Thanks\","
                                             "\"duration_s\":1,\"latency_s\":0.4,\"edited\":false}]}\n")
                                  .arg(kNow - 600)
                                  .arg(kNow - 3600)
                                  .toStdString();
    // The scripted server runs inside this test process, so this process is named as the engine
    // during the exchange. The identity is shared by the whole program and is cleared afterwards,
    // or it would reach later tests.
    EngineIdentity::shared().setPid(::getpid());
    {
        // Serves a single peer with the single reply above, and is gone at the end of the block,
        // before the identity is cleared.
        ravlo::testing::ScriptedSocketServer engine((*state)->supervisor().socketPath().toStdString(),
                                                    {ravlo::testing::PeerScript{{reply}}});
        (*state)->refreshHistory();
        // The history held four entries. The reply names two, and the local recording is kept
        // beside them, so a size of three shows that the refresh has arrived; u3 is dropped.
        ASSERT_TRUE(waitUntil([&] { return (*state)->history().size() == 3; }));
    }
    EngineIdentity::shared().setPid(std::nullopt);
    settle();
    QStringList ids;
    for (const HistoryEntry &entry : (*state)->history())
        ids << entry.id;
    // The recording is 1200 seconds old, so it goes back between the 600 and 3600 of the engine's
    // entries and not to either end.
    EXPECT_EQ(ids, QStringList({"u1", "local-1", "u2"}));
    ASSERT_NE(view->row("local-1"), nullptr);
    // The engine knows nothing of the retry, so the flag has to survive from the local entry.
    EXPECT_NE(view->row("local-1")->retryingTag(), nullptr);
}

TEST_F(HistoryViewTest, WatchesTheHistoryWhileShownAndNeverLowersTheCountBelowZero)
{
    // Counts are compared with this one, since the state may already have watchers of its own.
    const int before = (*state)->historyWatchers();
    auto view = pane(sample());
    EXPECT_EQ((*state)->historyWatchers(), before + 1);
    view->hide();
    EXPECT_EQ((*state)->historyWatchers(), before);
    // Hiding a hidden pane must not give up a second watch, and showing it twice below must not
    // take one.
    view->hide();
    EXPECT_EQ((*state)->historyWatchers(), before);
    view->show();
    view->show();
    EXPECT_EQ((*state)->historyWatchers(), before + 1);
    // Another watcher left meanwhile and the count is at zero: leaving keeps it there.
    while ((*state)->historyWatchers() > 0)
        (*state)->unwatchHistory();
    // The pane still believes it is watching although the loop has taken the count to zero, so its
    // own leaving must not make it negative.
    view->hide();
    EXPECT_EQ((*state)->historyWatchers(), 0);
    view->show();
    EXPECT_EQ((*state)->historyWatchers(), 1);
    // No hide() comes first, so destruction itself has to give up the watch, or the state would
    // count a pane that no longer exists.
    view.reset(); // destroyed while shown
    EXPECT_EQ((*state)->historyWatchers(), 0);
}

TEST_F(HistoryViewTest, WhatArrivesAfterThePaneIsGoneTouchesNothing)
{
    auto view = pane(sample());
    click(*view->row("u1"), QPointF(4, 4));
    click(*view->row("u1")->correctButton());
    view->row("u1")->draftEditor()->editor()->setPlainText(QStringLiteral("changed"));
    click(*view->row("u1")->saveButton());
    click(*view->row("u2"), QPointF(4, 4));
    click(*view->row("u2")->copyButton());
    click(*view->row("u2")->removeButton());
    // The correction and the removal wait for their replies. Copying adds nothing here, because it
    // does not pass through the actions.
    ASSERT_EQ(actions.pending.size(), 2u);
    // Three things are still under way: two held callbacks and the copy button's reset, due 1.4 s
    // after the press.
    view.reset();

    // The replies, the state's new history and the copy's reset all come after the pane.
    actions.finish();
    (*state)->setHistory({});
    Settings settings = (*state)->settings();
    settings.retainAudio = false;
    (*state)->setSettings(settings);
    // Long enough for the copy's reset to fall due with its button gone.
    advance(2.0);
    // The late replies and changes have led to no further request.
    EXPECT_EQ(actions.calls, QStringList({"correct u1 changed", "discard u2"}));
}

} // namespace
} // namespace ravlo::shell
