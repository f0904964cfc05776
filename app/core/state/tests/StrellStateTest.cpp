/*
 * Checks the state layer by plain values: which dictation states count as warning, busy or at
 * rest, when the ready announcement is due and how it is worded, and how a day's history becomes
 * the displayed counters. The functions get everything they judge as arguments, so no fixture is
 * needed and no test depends on another. Where many inputs matter, a test walks a table of rows,
 * and SCOPED_TRACE names the row in a failure message. A new case is then one more row.
 */
#include "core/state/StrellState.h"
#include "core/state/Readiness.h"
#include "core/state/TodayCounters.h"

#include <gtest/gtest.h>

using namespace ravlo;
using Case = StrellState::Case;

// The answer depends on the kind of state as well as on its text: "Accessibility needs renewing"
// warns as an announcement and does not as an error. The wording has to match from its start, so
// "It didn't catch that" stays quiet.
TEST(StrellState, WarnsOnlyForAnnouncementsThatAskSomethingOfTheUser)
{
    struct Row {
        StrellState state;
        bool warning;
    };
    const std::vector<Row> rows{
        {StrellState::announcing("Didn't catch that, nothing to transcribe"), true},
        {StrellState::announcing("Ignored, the voice is not yours"), true},
        {StrellState::announcing("Hold right Ctrl while you speak"), true},
        {StrellState::announcing("Couldn't type into this field"), true},
        {StrellState::announcing("Accessibility needs renewing"), true},
        {StrellState::announcing("Ready, hold right Ctrl to dictate"), false},
        {StrellState::announcing("Holding"), false}, // "Hold " with its space only
        {StrellState::announcing("It didn't catch that"), false},
        {StrellState::error("Microphone access is off"), false},
        {StrellState::error("Accessibility needs renewing"), false},
        {StrellState::listening(), false},
        {StrellState::idle(), false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.state.describe().toStdString());
        EXPECT_EQ(row.state.isWarning(), row.warning);
    }
}

TEST(StrellState, SortsTheCasesIntoBusyAndResting)
{
    const std::vector<StrellState> busy{StrellState::listening(), StrellState::speaking(), StrellState::preparing(),
                                        StrellState::transcribing(), StrellState::inserting()};
    for (const StrellState &state : busy) {
        SCOPED_TRACE(state.describe().toStdString());
        EXPECT_TRUE(state.isBusy());
        EXPECT_FALSE(state.isAtRest());
    }
    // The list holds an error, which is neither busy nor at rest, so the loop can check only
    // isBusy() for all three. The two answers are not opposites.
    for (const StrellState &state : {StrellState::idle(), StrellState::announcing("a"), StrellState::error("e")}) {
        SCOPED_TRACE(state.describe().toStdString());
        EXPECT_FALSE(state.isBusy());
    }
    EXPECT_FALSE(StrellState::error("e").isAtRest()); // an error is not where a dictation begins
    EXPECT_EQ(StrellState(), StrellState::idle());
    // Equality covers both the text and the case: "a" differs from "b", and the same "a" differs
    // between an announcement and an error.
    EXPECT_NE(StrellState::announcing("a"), StrellState::announcing("b"));
    EXPECT_NE(StrellState::announcing("a"), StrellState::error("a"));
}

TEST(Readiness, SaysTheTriggersActionInLowerCase)
{
    EXPECT_EQ(Readiness::message(Trigger::fnHold), "Ready, hold right Ctrl to dictate");
    Trigger toggle = Trigger::fnHold;
    // Only the mode changes and the input stays, so the key's name must remain and just the verb
    // turns from "hold" to "press".
    toggle.mode = Trigger::Mode::toggle;
    // The wording is checked only if this input offers the toggle mode; otherwise the test ends
    // here and passes.
    if (Trigger::modes(toggle.input).contains(Trigger::Mode::toggle)) {
        EXPECT_EQ(Readiness::message(toggle), "Ready, press right Ctrl to dictate");
    }
}

// Each row that is not due departs from "all hold" in one argument, so a failure points at a
// single condition. An announcement on show does not hold the message back, while an error does.
TEST(Readiness, IsDueOnlyWhenEveryConditionHolds)
{
    EngineStatus ready;
    ready.ready = true;
    // Left as constructed: a default EngineStatus has to count as not ready for its row to hold.
    EngineStatus loading;
    // Microphone, then accessibility. The third value is false even in the rows that are due, so
    // it is no condition.
    const Permissions both{true, true, false};
    struct Row {
        const char *label;
        StrellState state;
        bool onboarded;
        Permissions permissions;
        std::optional<EngineStatus> status;
        bool announced;
        bool due;
    };
    const std::vector<Row> rows{
        {"all hold", StrellState::idle(), true, both, ready, false, true},
        {"during an announcement", StrellState::announcing("x"), true, both, ready, false, true},
        {"while listening", StrellState::listening(), true, both, ready, false, false},
        {"during an error", StrellState::error("x"), true, both, ready, false, false},
        {"before onboarding", StrellState::idle(), false, both, ready, false, false},
        {"no microphone", StrellState::idle(), true, {false, true, false}, ready, false, false},
        {"no accessibility", StrellState::idle(), true, {true, false, false}, ready, false, false},
        {"engine not ready", StrellState::idle(), true, both, loading, false, false},
        {"no status", StrellState::idle(), true, both, std::nullopt, false, false},
        {"already announced", StrellState::idle(), true, both, ready, true, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(Readiness::isDue(row.state, row.onboarded, row.permissions, row.status, row.announced), row.due);
    }
}

// With an even count the median is the upper of the two middle values: 0.4 and 1.2 give "1.2s".
// The rate is words over summed audio time: 21 words in 6 + 6 s are 21 / 12 * 60 = 105 a minute.
// At 0.9 s in total a dash stands in its place.
TEST(TodayCounters, CountsTodaysWordsRateAndMedianLatency)
{
    const QDateTime midnight(QDate(2026, 3, 10), QTime(0, 0));
    const auto entry = [&](const char *text, double duration, double latency, int minutesAfterMidnight) {
        HistoryEntry e;
        e.text = text;
        e.durationS = duration;
        e.latencyS = latency;
        // Negative minutes fall on the day before: -1 is 23:59 on 9 March, and that entry must add
        // neither words, time nor latency.
        e.date = midnight.addSecs(minutesAfterMidnight * 60);
        return e;
    };
    const QString ten = "a b c d e f g h i j";
    const QString eleven = "a b c d e f g h i j k";
    struct Row {
        const char *label;
        QList<HistoryEntry> history;
        TodayCounters expected;
    };
    const std::vector<Row> rows{
        {"nothing", {}, {0, "\u2014", "\u2014"}},
        {"0.9 s of audio is not above 1 s",
         {entry(ten.toUtf8(), 0.5, 0.4, 5), entry(eleven.toUtf8(), 0.4, 1.2, 6)},
         {21, "\u2014", "1.2s"}},
        {"6 s and 6 s", {entry(ten.toUtf8(), 6, 0.4, 5), entry(eleven.toUtf8(), 6, 1.2, 6)}, {21, "105", "1.2s"}},
        {"odd count takes the middle",
         {entry("one", 1, 0.4, 1), entry("two", 1, 1.2, 2), entry("three", 1, 0.9, 3)},
         {3, "60", "0.9s"}},
        {"yesterday does not count", {entry("one two", 2, 0.5, -1), entry("three", 2, 0.3, 1)}, {1, "30", "0.3s"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.label);
        // The reference time is midnight itself while the counted entries lie minutes after it, so
        // it selects the day and is no upper limit.
        EXPECT_EQ(TodayCounters::of(row.history, midnight), row.expected);
    }
}

// Runs of spaces and spaces at the ends make no empty words, while a tab or a line break leaves
// its neighbours joined as one word.
TEST(TodayCounters, OnlyTheSpaceCharacterSeparatesWords)
{
    EXPECT_EQ(TodayCounters::wordCount("two  words"), 2);
    EXPECT_EQ(TodayCounters::wordCount("one\tword"), 1);
    EXPECT_EQ(TodayCounters::wordCount("line\nbreak"), 1);
    EXPECT_EQ(TodayCounters::wordCount("  "), 0);
    EXPECT_EQ(TodayCounters::wordCount(" padded words "), 2);
}
