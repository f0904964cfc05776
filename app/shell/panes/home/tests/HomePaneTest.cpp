// The Home pane offscreen over a state on fakes with an engine stand-in on its socket: what it
// loads when it comes on screen (and what it does not send), how it reads the "accuracy" reply,
// its history watch, its links and rows, the learned words and the recent dictations, the
// today card's figures and aura, the rising bars and curve on the manual clock, and a reply that
// comes after the pane has gone.
#include "core/state/tests/EngineStandIn.h"
#include "shell/tray/tests/TrayFixtures.h"

#include <core/dictation/Vocabulary.h>
#include <engine/supervisor/EngineIdentity.h>
#include <shell/panes/home/GreetingBlock.h>
#include <shell/panes/home/HomePane.h>
#include <shell/panes/home/LearnedCard.h>
#include <shell/panes/home/LearningCard.h>
#include <shell/panes/home/RecentCard.h>
#include <shell/panes/home/TodayCard.h>
#include <shell/panes/home/WeekChart.h>
#include <shell/panes/home/WordCount.h>
#include <typing/corrections/CorrectionServices.h>
#include <ui/testing/UiTest.h>
#include <ui/tokens/AuraMood.h>
#include <ui/widgets/aura/AuraField.h>
#include <ui/widgets/buttons/LinkButton.h>
#include <ui/widgets/cards/AppIcon.h>
#include <ui/widgets/text/TextBlock.h>
#include <ui/widgets/text/TextLine.h>

#include <tasks/Tasks.h>
#include <testing/WaitUntil.h>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace ravlo::shell {
namespace {

using ravlo::testing::EngineStandIn;
using namespace ui::testing;

// Noon in the calendar that make() sets. Entries dated 60 or 600 seconds back still fall on the
// same day, and five hours on is 17:00, late enough for another greeting.
constexpr qint64 kNow = 1'781'085'600; // 12:00 on 10 June 2026 in Berlin

class SilentToast final : public LearnedToast {
public:
    void show(const QString &, const QString &, bool) override {}
};

// A dictionary reply of `count` terms "heard<i>" → "Word<i>", the ones in `off` switched off.
std::string dictionaryReply(int count, const std::vector<int> &off = {})
{
    // With `count` 2 and `off` {1}, the reply holds heard0 with "enabled":true and heard1 with
    // "enabled":false. Both stay in the list, so leaving out the second is up to the reader of the
    // reply.
    std::string terms;
    for (int i = 0; i < count; ++i) {
        const bool enabled = std::find(off.begin(), off.end(), i) == off.end();
        // The comma goes before every term but the first, so a count of 0 gives an empty array and
        // still parses.
        if (!terms.empty())
            terms += ',';
        terms += R"({"heard":"heard)" + std::to_string(i) + R"(","meant":"Word)" + std::to_string(i) +
                 R"(","count":2,"pinned":false,"enabled":)" + (enabled ? "true" : "false") + R"(,"reason":"fixed"})";
    }
    return R"({"ok":true,"active":)" + std::to_string(count) + R"(,"terms":[)" + terms + "]}";
}

std::string candidatesReply(int count)
{
    // A count of 0 gives "candidates":[], an answer with nothing in it rather than a failed one.
    std::string candidates;
    for (int i = 0; i < count; ++i) {
        if (!candidates.empty())
            candidates += ',';
        candidates += R"({"heard":"h)" + std::to_string(i) + R"(","meant":"M)" + std::to_string(i) +
                      R"(","count":1,"reason":"once"})";
    }
    return R"({"ok":true,"candidates":[)" + candidates + "]}";
}

class HomePaneTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        // Set before the state is built, so that nothing in it starts from another time.
        clock.setWallNow(std::chrono::system_clock::from_time_t(kNow));
        state = std::make_unique<testing::TrayState>(clock);
        engine = std::make_unique<EngineStandIn>((*state)->supervisor().socketPath().toStdString());
        EngineIdentity::shared().setPid(::getpid());
        vocabulary = std::make_unique<Vocabulary>(**state, clock, sessions, toast);
    }
    void TearDown() override
    {
        // The pane was built on the vocabulary and the state, and the vocabulary on the state, so
        // they go in the reverse order of their making. A pane left for last would outlive what it
        // was handed.
        home.reset();
        // Whatever is still on its way lands before the state goes.
        waitForPools();
        settle();
        vocabulary.reset();
        engine.reset();
        state.reset();
        EngineIdentity::shared().setPid(std::nullopt);
        UiTest::TearDown();
    }

    QDateTime now() const { return QDateTime::fromSecsSinceEpoch(kNow); }

    // With a `preview` the pane shows those weeks and sends no "accuracy" request; with nullopt it
    // asks the engine. An empty WeeklySeries{} counts as a preview, which is how the tests that
    // are not about accuracy keep that request away. With `shown` false the test decides when
    // loading and watching begin.
    HomePane &make(std::optional<WeeklySeries> preview = std::nullopt, bool shown = true)
    {
        // The new pane is built before the old one is released. A test that makes several calls
        // home.reset() in between, so that two panes never watch the history or load at the same
        // time.
        home = std::make_unique<HomePane>(
            **state, *vocabulary, [this](Pane pane) { went.push_back(pane); }, clock, std::move(preview));
        // Fixes the zone and the language, so that times, days and number formats do not depend on
        // the machine running the test.
        home->setCalendar(QTimeZone("Europe/Berlin"), QLocale(QLocale::English, QLocale::UnitedStates));
        home->resize(736, 900);
        if (shown) {
            home->show();
            settle();
        }
        return *home;
    }

    // Until every round trip sent so far has been answered and its answer handed on.
    void drain()
    {
        // The pools finish their work first, then settle() delivers the results on this thread.
        // The second settle() runs what the handlers of the first one queued.
        waitForPools();
        settle();
        settle();
    }

    QTemporaryDir folder;
    std::unique_ptr<testing::TrayState> state;
    std::unique_ptr<EngineStandIn> engine;
    // `sessions` and `toast` are handed to the vocabulary, so they stand before it: members are
    // destroyed in reverse order, and these two outlast it.
    NoCorrectionSessions sessions;
    SilentToast toast;
    std::unique_ptr<Vocabulary> vocabulary;
    std::unique_ptr<HomePane> home;
    // The panes asked for, in the order of the clicks.
    std::vector<Pane> went;
};

TEST_F(HomePaneTest, PreviewWeeksAreShownAndNoAccuracyIsAsked)
{
    const WeeklySeries preview{4.2, std::nullopt, 1.0};
    HomePane &pane = make(preview);
    EXPECT_EQ(pane.weeks(), preview);
    // Waiting for the two other requests shows that the pane has begun to load. Without it, the
    // zero for "accuracy" below could just mean that nothing had been sent yet.
    ASSERT_TRUE(waitUntil([&] { return engine->count("dictionary") == 1 && engine->count("term_candidates") == 1; }));
    drain();
    EXPECT_EQ(engine->count("accuracy"), 0);
    // The subtitle takes the first and the last week; the week without a figure between them is
    // left out of the chart's values too, so three weeks give two points.
    EXPECT_EQ(pane.learningCard().subtitle(), QStringLiteral("4.2 → 1.0 per hundred words"));
    ASSERT_NE(pane.learningCard().chart(), nullptr);
    EXPECT_EQ(pane.learningCard().chart()->values(), (std::vector<double>{4.2, 1.0}));
}

TEST_F(HomePaneTest, AnAccuracyReplyFillsTheWeeksOnlyWithAWeeksArray)
{
    struct Case {
        const char *reply;
        WeeklySeries weeks;
    };
    // The first three replies have no array under "weeks", and the fourth has one but is not ok,
    // so all four leave the weeks empty. In the last, an entry without a number (an empty object,
    // a bare 7, a null) keeps its place as nullopt: five entries in, five weeks out.
    const Case cases[] = {
        {R"({"ok":true,"weeks":{"per_hundred":3}})", {}},
        {R"({"ok":true,"weeks":"3.5"})", {}},
        {R"({"ok":true})", {}},
        {R"({"ok":false,"error":"busy","weeks":[{"per_hundred":2}]})", {}},
        {R"({"ok":true,"weeks":[{"per_hundred":3.5},{},7,{"per_hundred":null},{"per_hundred":1.25}]})",
         {3.5, std::nullopt, std::nullopt, std::nullopt, 1.25}},
    };
    for (const Case &c : cases) {
        engine->reply("accuracy", c.reply);
        const int asked = engine->count("accuracy");
        HomePane &pane = make();
        ASSERT_TRUE(waitUntil([&] { return engine->count("accuracy") == asked + 1; })) << c.reply;
        drain();
        EXPECT_EQ(pane.weeks(), c.weeks) << c.reply;
        const auto request = engine->requests();
        // Searched from the back, because the earlier cases' requests are still in the list and
        // the newest one belongs to this pane. `request` is a copy, so a request arriving
        // meanwhile cannot upset the iterators.
        const auto sent = std::find_if(request.rbegin(), request.rend(), [](const QJsonObject &r) {
            return r.value("op").toString() == QStringLiteral("accuracy");
        });
        ASSERT_NE(sent, request.rend());
        EXPECT_EQ(sent->value("params").toObject(), QJsonObject()) << c.reply;
        home.reset();
    }
}

TEST_F(HomePaneTest, AReplyAfterThePaneLeftTheScreenOrWasDestroyedTouchesNothing)
{
    engine->reply("accuracy", R"({"ok":true,"weeks":[{"per_hundred":3},{"per_hundred":2}]})");
    // Hidden before the reply: the load is cancelled, the weeks stay empty. The engine holds its
    // answer until the pane is hidden, so that it comes after the hide however busy the machine.
    engine->holdFirst("accuracy");
    // Made without a preview, so that "accuracy" is asked, and not shown yet, so that show() and
    // hide() can follow each other with no event handled between them.
    HomePane &pane = make(std::nullopt, false);
    pane.show();
    pane.hide();
    // Once the engine is holding, the request has reached it and the pane is already hidden, so
    // the order under test is certain.
    ASSERT_TRUE(waitUntil([&] { return engine->holding(); }));
    engine->release();
    // Waits until the answer has left the engine. If drain() ran earlier, the weeks would be empty
    // only because no reply had come.
    ASSERT_TRUE(waitUntil([&] { return engine->answered("accuracy") == 1; }));
    drain();
    EXPECT_TRUE(pane.weeks().empty());
    EXPECT_EQ((*state)->historyWatchers(), 0);

    // Destroyed before the reply: nothing of the pane is reached (the sanitizer build watches).
    engine->holdFirst("accuracy");
    make();
    home.reset();
    ASSERT_TRUE(waitUntil([&] { return engine->holding(); }));
    engine->release();
    // `answered` keeps counting from the first half of the test, so the second reply makes it 2.
    ASSERT_TRUE(waitUntil([&] { return engine->answered("accuracy") == 2; }));
    drain();
    EXPECT_EQ((*state)->historyWatchers(), 0);
}

TEST_F(HomePaneTest, TheHistoryWatchIsGivenBackOnceAndNeverBelowZero)
{
    (*state)->watchHistory(); // another view watches too
    HomePane &pane = make(WeeklySeries{}, false);
    // The one watcher is the other view: a pane that is built but not shown takes no watch.
    EXPECT_EQ((*state)->historyWatchers(), 1);
    pane.show();
    settle();
    EXPECT_EQ((*state)->historyWatchers(), 2);
    pane.hide();
    // The pane gives back its own watch and leaves the other view's alone. The second hide() and
    // the destruction that follow must not take that one too.
    EXPECT_EQ((*state)->historyWatchers(), 1);
    pane.hide();
    home.reset(); // already left: destroying gives nothing back again
    EXPECT_EQ((*state)->historyWatchers(), 1);

    (*state)->unwatchHistory();
    HomePane &again = make(WeeklySeries{});
    EXPECT_EQ((*state)->historyWatchers(), 1);
    (*state)->unwatchHistory(); // the count was taken down behind the pane's back
    // The count is already 0 here while the pane still believes it holds a watch. Giving it back
    // must stop at 0; a count of -1 would swallow the next view's watch.
    again.hide();
    EXPECT_EQ((*state)->historyWatchers(), 0);
    home.reset();
    EXPECT_EQ((*state)->historyWatchers(), 0);
}

TEST_F(HomePaneTest, LinksAndRowsSelectTheirPanes)
{
    (*state)->setHistory({testing::entry("u1", "First", QStringLiteral("Mousepad"), now()),
                          testing::entry("u2", "Second", std::nullopt, now(), 600)});
    HomePane &pane = make(WeeklySeries{});
    advance(1.0);

    ui::LinkButton *all = pane.learnedCard().allButton();
    QTest::mouseClick(all, Qt::LeftButton, {}, all->rect().center());
    ASSERT_NE(pane.recentCard(), nullptr);
    ui::LinkButton *seeAll = pane.recentCard()->seeAllButton();
    QTest::mouseClick(seeAll, Qt::LeftButton, {}, seeAll->rect().center());
    // Anywhere on a row, its blank end included.
    HomeRecentRow *row = pane.recentCard()->rows().at(1);
    // Three pixels in from the bottom right corner, in the row's own coordinates. The row used is
    // the second one, whose entry has no app.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 3, row->height() - 3));
    EXPECT_EQ(went, (std::vector<Pane>{Pane::words, Pane::history, Pane::history}));
}

TEST_F(HomePaneTest, LearnedCardShowsSixSwitchedOnTermsAndTheNotedLine)
{
    struct Case {
        int terms;
        std::vector<int> off;
        int candidates;
        QStringList chips;
        const char *noted; // null: no line
    };
    // The first case has ten terms, cut to six. In the second, switching off 1 and 3 leaves
    // exactly six of eight, so the terms are filtered before the cut; cutting first would leave
    // only four chips. The third has no term switched on and no candidate, so there are neither
    // chips nor a noted line.
    const Case cases[] = {
        {10, {}, 1, {"Word0", "Word1", "Word2", "Word3", "Word4", "Word5"}, "1 more noted · correct it once more"},
        {8, {1, 3}, 3, {"Word0", "Word2", "Word4", "Word5", "Word6", "Word7"}, "3 more noted · correct them once more"},
        {2, {0, 1}, 0, {}, nullptr},
    };
    for (const Case &c : cases) {
        engine->reply("dictionary", dictionaryReply(c.terms, c.off));
        engine->reply("term_candidates", candidatesReply(c.candidates));
        // A new vocabulary for each case, made after the replies are set, so that it cannot show
        // terms loaded for the case before. The last pane was reset at the end of the loop, so
        // none is left holding the old one.
        vocabulary = std::make_unique<Vocabulary>(**state, clock, sessions, toast);
        HomePane &pane = make(WeeklySeries{});
        ASSERT_TRUE(waitUntil([&] { return vocabulary->dictionary().has_value(); })) << c.terms;
        drain();
        QStringList chips;
        for (const TermChip *chip : pane.learnedCard().chips())
            chips << chip->meant();
        EXPECT_EQ(chips, c.chips);
        // The invitation stands in for the chips: it is there exactly when there are none.
        EXPECT_EQ(pane.learnedCard().invitationText() != nullptr, c.chips.isEmpty());
        if (c.noted) {
            ASSERT_NE(pane.learnedCard().notedText(), nullptr);
            EXPECT_EQ(pane.learnedCard().notedText()->text(), QString::fromUtf8(c.noted));
        } else {
            EXPECT_EQ(pane.learnedCard().notedText(), nullptr);
        }
        home.reset();
    }
}

TEST_F(HomePaneTest, RecentCardOnlyWithHistoryWithASeparatorBetweenRows)
{
    HomePane &pane = make(WeeklySeries{});
    EXPECT_EQ(pane.recentCard(), nullptr);

    (*state)->setHistory({testing::entry("u1", "Move the meeting\nto Thursday", QStringLiteral("Mousepad"), now()),
                          testing::entry("u2", "Thanks", std::nullopt, now(), 600)});
    settle();
    ASSERT_NE(pane.recentCard(), nullptr);
    const QList<HomeRecentRow *> rows = pane.recentCard()->rows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(pane.recentCard()->dividers().size(), 1);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // An entry made without an age is two minutes old, hence 11:58; the one with 600 seconds is
    // from 11:50. The text comes from the locale because the kind of space before AM or PM varies
    // with the locale data.
    const QString time = english.toString(QTime(11, 58), QLocale::ShortFormat);
    EXPECT_EQ(rows[0]->detail(), QStringLiteral("Mousepad · ") + time);
    EXPECT_EQ(rows[1]->detail(), english.toString(QTime(11, 50), QLocale::ShortFormat));
    // The line break in the entry is shown as a space, so the text stays on one line.
    EXPECT_EQ(rows[0]->shownText(), QStringLiteral("Move the meeting to Thursday"));
    EXPECT_EQ(rows[0]->icon()->name(), QStringLiteral("Mousepad"));

    QList<HistoryEntry> many;
    for (int i = 0; i < 6; ++i)
        many << testing::entry(QStringLiteral("m%1").arg(i), QStringLiteral("Entry %1").arg(i), std::nullopt, now(),
                               60.0 * (i + 1));
    (*state)->setHistory(many);
    // Of six entries, from one to six minutes old, the four newest get rows, m0 to m3, with a
    // separator between neighbours: rows less one. No settle() comes before the check, so the rows
    // must follow setHistory() directly.
    ASSERT_EQ(pane.recentCard()->rows().size(), 4);
    EXPECT_EQ(pane.recentCard()->rows().last()->entry().id, QStringLiteral("m3"));
    EXPECT_EQ(pane.recentCard()->dividers().size(), 3);

    (*state)->setHistory({});
    EXPECT_EQ(pane.recentCard(), nullptr);
}

TEST_F(HomePaneTest, TodayCardFollowsTheFiguresTheTriggerAndTheDictation)
{
    HomePane &pane = make(WeeklySeries{});
    TodayCard &today = pane.todayCard();
    EXPECT_EQ(today.wordCount().shownText(), QStringLiteral("0"));
    EXPECT_EQ(today.rateLabel().text(), QStringLiteral("words today."));
    EXPECT_EQ(today.hintLabel().text(), QStringLiteral("Hold right Ctrl to talk in any app"));

    Settings settings = (*state)->settings();
    settings.trigger = Trigger::controlOptionD;
    (*state)->setSettings(settings);
    EXPECT_EQ(today.hintLabel().text(), QStringLiteral("Press Ctrl+Alt+D to talk in any app"));

    // 1,234 words today: the number counts up to it and ends on it.
    QList<HistoryEntry> history;
    QStringList words;
    for (int i = 0; i < 1234; ++i)
        words << QStringLiteral("w");
    HistoryEntry entry = testing::entry("u1", words.join(' '), QStringLiteral("Mousepad"), now(), 60);
    // Ten minutes of speech: 1234 ÷ 10 is 123.4, shown as 123 a minute.
    entry.durationS = 600;
    (*state)->setHistory({entry});
    // The value takes its new figure at once while the shown text is still counting. Only the
    // manual clock moves the count on, so the text cannot reach 1,234 before advance().
    EXPECT_EQ(today.wordCount().value(), 1234);
    EXPECT_NE(today.wordCount().shownText(), QStringLiteral("1,234"));
    advance(2.0);
    EXPECT_EQ(today.wordCount().shownText(), QStringLiteral("1,234"));
    EXPECT_EQ(today.rateLabel().text(), QStringLiteral("words, at 123 a minute."));
    EXPECT_EQ(today.weekChart().days().last().words, 1234);

    struct Step {
        StrellState state;
        ui::AuraMood mood;
    };
    // The order matters: transcribing follows speaking, so the aura has to return from Listening
    // to Calm instead of merely staying calm.
    const Step steps[] = {
        {StrellState::listening(), ui::AuraMood::Listening},
        {StrellState::speaking(), ui::AuraMood::Listening},
        {StrellState::transcribing(), ui::AuraMood::Calm},
        {StrellState::idle(), ui::AuraMood::Calm},
        {StrellState::error(QStringLiteral("x")), ui::AuraMood::Calm},
    };
    for (const Step &step : steps) {
        (*state)->setStrellState(step.state);
        EXPECT_EQ(today.aura().mood(), step.mood);
    }
    EXPECT_DOUBLE_EQ(today.aura().energy(), 0);
    EXPECT_DOUBLE_EQ(today.aura().speed(), 0.6);
    EXPECT_TRUE(today.aura().grain());
    EXPECT_DOUBLE_EQ(today.aura().frameRate(), 20);
}

TEST_F(HomePaneTest, BarsAndCurveRiseOnceThePaneIsOnScreen)
{
    (*state)->setHistory({testing::entry("u1", "one two three four", std::nullopt, now(), 60),
                          testing::entry("u2", "one two", std::nullopt, now(), 6 * 86400)});
    // Made hidden, so that the bars can be checked before anything has started to rise. The entry
    // from six days ago falls in column 0 and today's in column 6.
    HomePane &pane = make(WeeklySeries{2.0, 8.0}, false);
    const QList<DayColumn *> columns = pane.todayCard().weekChart().columns();
    ASSERT_EQ(columns.size(), 7);
    EXPECT_FALSE(pane.grown());
    EXPECT_DOUBLE_EQ(columns[6]->barHeight(), 6);

    pane.show();
    settle();
    EXPECT_TRUE(pane.grown());
    ASSERT_NE(pane.learningCard().chart(), nullptr);
    // Before the curve's delay every mark lies on the baseline.
    const LearningChart &chart = *pane.learningCard().chart();
    for (const QPointF &point : LearningChart::points(chart.values(), chart.growth(), chart.plotRect()))
        EXPECT_DOUBLE_EQ(point.y(), chart.plotRect().bottom());
    // The oldest bars start first: at 0.1 s today's bar (delayed 0.24 s) has not moved.
    advance(0.1);
    EXPECT_DOUBLE_EQ(columns[6]->barHeight(), 6);
    EXPECT_GT(columns[0]->barHeight(), 6);

    advance(3.0);
    EXPECT_DOUBLE_EQ(pane.growth(), 1);
    // Today's four words are the week's most and fill the 120. Two words make 2 ÷ 4 × 120 = 60,
    // and a day without words keeps the 6 it started from.
    EXPECT_DOUBLE_EQ(columns[6]->barHeight(), 120);
    EXPECT_DOUBLE_EQ(columns[0]->barHeight(), 60);
    EXPECT_DOUBLE_EQ(columns[3]->barHeight(), 6);
    EXPECT_EQ(columns[6]->accessibleName(), QStringLiteral("4 words"));
    // Grown on the scale 0 … 9.2: the value 8 stands 8 ÷ 9.2 of the plot above the baseline.
    const std::vector<QPointF> points = LearningChart::points(chart.values(), chart.growth(), chart.plotRect());
    ASSERT_EQ(points.size(), 2u);
    // For a plot 92 high, the second point would stand 80 above the baseline. The tolerance only
    // allows for floating-point rounding.
    EXPECT_NEAR(chart.plotRect().bottom() - points[1].y(), chart.plotRect().height() * 8 / 9.2, 1e-9);
    EXPECT_DOUBLE_EQ(points[0].x(), chart.plotRect().left());
    EXPECT_DOUBLE_EQ(points[1].x(), chart.plotRect().right());
}

TEST_F(HomePaneTest, GreetingFollowsTheClock)
{
    HomePane &pane = make(WeeklySeries{});
    EXPECT_EQ(pane.greetingBlock().greeting(), QStringLiteral("Good afternoon"));
    // Moves the clock to 17:00. The greeting is read again with no settle() between, so it must
    // follow the clock without waiting for an event.
    clock.setWallNow(std::chrono::system_clock::from_time_t(kNow + 5 * 3600));
    EXPECT_EQ(pane.greetingBlock().greeting(), QStringLiteral("Good evening"));
}

} // namespace
} // namespace ravlo::shell
