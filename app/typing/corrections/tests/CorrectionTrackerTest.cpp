/*
 * Plays scripted keystrokes, field readings and ticks into a CorrectionTracker and checks its
 * reports and state. There is no clock and no accessibility bus: each call carries its own time in
 * seconds, and the scripts list their steps in rising order. trackerFor() builds the starting
 * state by finding the dictated text in a field, and play() feeds the steps. The timelines cover
 * the moments an edit settles and the watch stops; the later tests take the wanted reads, the
 * typed run and the completion of a lagging reading one by one.
 */
#include "typing/corrections/CorrectionTracker.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <variant>
#include <vector>

namespace ravlo {

// GoogleTest finds PrintTo() through the namespace of the printed type. These overloads therefore
// stand in ravlo itself; inside the unnamed namespace they would not be found, and a failure would
// show raw bytes.
void PrintTo(const CorrectionTracker::Report &report, std::ostream *out)
{
    *out << "{at " << report.at << ", \"" << report.before.toStdString() << "\" -> \"" << report.after.toStdString()
         << "\"}";
}

void PrintTo(const CorrectionTracker::FieldReading &reading, std::ostream *out)
{
    *out << "{\"" << reading.text.toStdString() << "\", caret " << reading.caret << ", selected " << reading.selected
         << "}";
}

void PrintTo(const CorrectionTracker::WantedRead &read, std::ostream *out)
{
    *out << "{" << read.at << ", " << CorrectionTracker::rawValue(read.why).toStdString() << "}";
}

namespace {

using Tracker = CorrectionTracker;
using Reason = CorrectionTracker::ReadReason;
using Reading = CorrectionTracker::FieldReading;
using Report = CorrectionTracker::Report;
using WantedRead = CorrectionTracker::WantedRead;

// Lets the tables use plain UTF-8 literals. Positions in the expected values count UTF-16 units of
// the result, so "😀" takes two.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A reading with the caret at the end of the text.
Reading field(const char *text)
{
    const QString t = u(text);
    return {t, t.size(), 0};
}

// A tracker whose baseline is the place of `inserted` in `fieldText`. The two may differ in case
// and in white space at the ends of `inserted`: "Hello world" is found in "hello world".
Tracker trackerFor(const char *inserted, const char *fieldText, double startedAt = 0)
{
    const QString text = u(fieldText);
    const auto passage = CorrectionWatcher::locatePassage(u(inserted), text, std::nullopt);
    // ASSERT_TRUE cannot be used in a function that returns a value. The check records the
    // failure, and the empty range below lets the test run on to its end.
    EXPECT_TRUE(passage) << inserted << " is not in " << fieldText;
    return Tracker(u(inserted), {text, passage.value_or(CorrectionWatcher::Range{})}, startedAt);
}

// --- Timelines ----------------------------------------------------------------------------

struct Key {
    // A type of its own for each kind of event lets the variant in Step tell them apart.
    UserKeystroke key;
};
struct Read {
    // None stands for a field that could not be read, which is not the same as a field read as
    // empty.
    std::optional<Reading> reading;
    Reason why;
};
// Carries nothing, because the time is in the Step.
struct Tick {};

struct Step {
    double at;
    std::variant<Key, Read, Tick> event;
};

// One script with the state expected after its last step.
struct Timeline {
    const char *name;
    const char *inserted;
    // The field at the start. Where it differs from the dictated text, as "hello world" does from
    // "Hello world", that difference is reported at the first settling even if the user changed
    // nothing.
    const char *field;
    // Start of the 300 s watch. From 100 it ends at 400: tick(399.9) does nothing, tick(400)
    // reports the open edit and stops, and tick(500) adds nothing. A reading at 401 settles the
    // old state at 401 and is not followed itself.
    double startedAt;
    std::vector<Step> steps;
    // In full and in order. `before` is the trimmed dictated text even in a second report, not the
    // state reported last.
    std::vector<Report> reports;
    // True once the field was emptied, the passage was deleted or the watch ran out; an unreadable
    // field does not stop the tracker.
    bool stopped;
    // The passage as last followed. After a stop this is the text before the one that caused it,
    // as with "see you today" when the field has emptied.
    const char *latest;
};

// The reads that key() asks for are dropped. The scripts place their readings themselves, so they
// can also come late, out of step with the keys, or not at all.
void play(Tracker &tracker, const std::vector<Step> &steps)
{
    for (const Step &step : steps) {
        if (const auto *key = std::get_if<Key>(&step.event))
            tracker.key(key->key, step.at);
        else if (const auto *read = std::get_if<Read>(&step.event))
            tracker.reading(read->reading, step.at, read->why);
        else
            tracker.tick(step.at);
    }
}

Step chars(double at, const char *text)
{
    return {at, Key{UserKeystroke::character(u(text))}};
}

// Puts the caret at the end of the text; the overload below is for readings where the caret's
// place matters.
Step read(double at, const char *text, Reason why)
{
    return {at, Read{field(text), why}};
}

Step read(double at, Reading reading, Reason why)
{
    return {at, Read{std::move(reading), why}};
}

Step unreadable(double at, Reason why)
{
    return {at, Read{std::nullopt, why}};
}

Step tick(double at)
{
    return {at, Tick{}};
}

Step keyDown(double at, UserKeystroke key)
{
    return {at, Key{std::move(key)}};
}

Report report(double at, const char *before, const char *after)
{
    return {at, u(before), u(after)};
}

// Wanted reads compared with their times rounded as doubles are.
void expectReads(const std::vector<WantedRead> &reads, const std::vector<WantedRead> &expected)
{
    // Stops here on a different count, since the loop would otherwise read past the shorter list.
    ASSERT_EQ(reads.size(), expected.size());
    for (size_t i = 0; i < reads.size(); ++i) {
        // 7 + 0.04 need not be the same double as 7.04, so the times may differ in the last few
        // bits.
        EXPECT_DOUBLE_EQ(reads[i].at, expected[i].at);
        EXPECT_EQ(reads[i].why, expected[i].why);
    }
}

TEST(CorrectionTrackerTimeline, SettlesAtTheMomentsTheUserIsDone)
{
    // Typed keys fill in a field that lags behind. After "there" was typed, a reading of "hello
    // ther" is taken as "hello there"; with a caret move in between, the keys no longer count and
    // "hello ther" stands. After a command at 6, a reading at 6.1 that still shows the old text is
    // held back, as the paste may not have arrived. The same text at 6.7 is accepted, and so is a
    // reading at 6.1 that shows the pasted words.
    const Timeline timelines[] = {
        {"typing outside the passage and pausing reports nothing",
         "hello world",
         "hello world ",
         0,
         {chars(10, "x"), read(10.04, "hello world ", Reason::key), read(10.25, "hello world x", Reason::late),
          tick(11.05)},
         {},
         false,
         "hello world"},
        {"an edit read after a keystroke settles one second after that read, at the due time",
         "hello world",
         "hello world",
         0,
         {keyDown(5, UserKeystroke::backspace()), read(5.25, "hello worl", Reason::key), tick(5.3),
          keyDown(5.5, UserKeystroke::backspace()), read(5.75, "hello wor", Reason::key), tick(6.5), tick(7.3)},
         {report(6.75, "hello world", "hello wor")},
         false,
         "hello wor"},
        {"an edit undone before the idle settle is never reported",
         "hello world",
         "hello world",
         0,
         {read(2, "hello word", Reason::key), read(2.5, "hello world", Reason::key), tick(4)},
         {},
         false,
         "hello world"},
        {"a word replaced and Return in a chat field that empties: one report, then stopped",
         "see you tomorrow",
         "see you tomorrow",
         0,
         {read(19, "see you today", Reason::poll), keyDown(20, UserKeystroke::returnKey()),
          read(20, "see you today", Reason::returnKey), read(20.02, "", Reason::after),
          read(20.04, "see you later", Reason::focus)},
         {report(20, "see you tomorrow", "see you today")},
         true,
         "see you today"},
        {"an emptied field after Return settles the last reading with the keys typed since",
         "see you tomorrow",
         "see you tomorrow",
         0,
         {chars(18.5, "t"), chars(18.6, "o"), chars(18.7, "d"), read(19, "see you tod", Reason::late), chars(19.5, "a"),
          chars(19.6, "y"), keyDown(20, UserKeystroke::returnKey()), read(20.02, "", Reason::after)},
         {report(20.02, "see you tomorrow", "see you today")},
         true,
         "see you today"},
        {"a deleted passage reports what was last followed and stops",
         "hello world",
         "Notes: hello world",
         0,
         {read(3, "Notes: hello word", Reason::poll), read(4, "Notes:", Reason::late)},
         {report(4, "hello world", "hello word")},
         true,
         "hello word"},
        {"an unreadable field is used only on focus and Return, and the tracker goes on",
         "hello world",
         "hello world",
         0,
         {read(3, "hello word", Reason::poll), unreadable(3.5, Reason::key), unreadable(3.6, Reason::poll),
          unreadable(4, Reason::focus), read(5, "hello wood", Reason::returnKey)},
         {report(4, "hello world", "hello word"), report(5, "hello world", "hello wood")},
         false,
         "hello wood"},
        {"two reports of one tracker both carry the trimmed dictated text",
         "  hello world\n",
         "hello world",
         0,
         {read(3, "hello word", Reason::focus), read(8, "hello wood", Reason::focus)},
         {report(3, "hello world", "hello word"), report(8, "hello world", "hello wood")},
         false,
         "hello wood"},
        {"the watch ends 300 s after the start with one report of the unreported state",
         "hello world",
         "hello world",
         100,
         {read(150, "hello word", Reason::poll), tick(399.9), tick(400), tick(500)},
         {report(400, "hello world", "hello word")},
         true,
         "hello word"},
        {"a reading past the end of the watch settles the old state and is not followed",
         "hello world",
         "hello world",
         100,
         {read(150, "hello word", Reason::poll), read(401, "hello wood", Reason::focus)},
         {report(401, "hello world", "hello word")},
         true,
         "hello word"},
        {"a reading that lags the typed keys is judged as the text it is about to become",
         "hello world",
         "hello world",
         0,
         {chars(2.0, "t"), chars(2.1, "h"), chars(2.2, "e"), chars(2.3, "r"), chars(2.4, "e"),
          read(2.5, Reading{u("hello ther"), 10, 0}, Reason::key), tick(3.75)},
         {report(3.5, "hello world", "hello there")},
         false,
         "hello there"},
        {"a caret move forgets the keys typed before it",
         "hello world",
         "hello world",
         0,
         {chars(2.0, "t"), chars(2.1, "h"), chars(2.2, "e"), chars(2.3, "r"), chars(2.4, "e"),
          keyDown(2.45, UserKeystroke::caretMove()), read(2.5, Reading{u("hello ther"), 10, 0}, Reason::key),
          tick(3.75)},
         {report(3.5, "hello world", "hello ther")},
         false,
         "hello ther"},
        {"within 0.5 s of a command a read still showing the old text is not followed",
         "hello world",
         "hello world",
         0,
         {read(5, "hello word", Reason::poll), keyDown(6, UserKeystroke::command(u("v"))),
          read(6.1, Reading{u("hello word"), 3, 0}, Reason::focus), read(6.7, "hello word", Reason::focus)},
         {report(6.7, "hello world", "hello word")},
         false,
         "hello word"},
        {"within 0.5 s of a command a read showing the pasted text is followed",
         "hello world",
         "hello world",
         0,
         {read(5, "hello world", Reason::poll), keyDown(6, UserKeystroke::command(u("v"))),
          read(6.1, "hello big world", Reason::focus)},
         {report(6.1, "hello world", "hello big world")},
         false,
         "hello big world"},
        {"within 0.5 s of a command an unreadable focus read is ignored",
         "Hello world",
         "hello world",
         0,
         {keyDown(6, UserKeystroke::command(u("v"))), unreadable(6.2, Reason::focus), unreadable(6.6, Reason::focus)},
         {report(6.6, "Hello world", "hello world")},
         false,
         "hello world"},
    };
    for (const Timeline &timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        // Each script gets a fresh tracker, as keys, readings and reports pile up in it.
        Tracker tracker = trackerFor(timeline.inserted, timeline.field, timeline.startedAt);
        play(tracker, timeline.steps);
        // Comparing the whole list also catches a report too many, such as a second one for the
        // same state.
        EXPECT_EQ(tracker.reports(), timeline.reports);
        EXPECT_EQ(tracker.stopped(), timeline.stopped);
        EXPECT_EQ(tracker.latest(), u(timeline.latest));
    }
}

TEST(CorrectionTrackerTimeline, EmptyReadingForAnotherReasonSettlesAndStops)
{
    // Here the field empties without a Return. The edit last followed is reported at the time of
    // the empty reading, whatever the reason for the read.
    for (const Reason why : {Reason::key, Reason::late, Reason::poll}) {
        SCOPED_TRACE(Tracker::rawValue(why).toStdString());
        Tracker tracker = trackerFor("hello world", "hello world");
        play(tracker, {read(3, "hello word", Reason::poll), read(4, "", why), read(5, "hello wood", Reason::focus)});
        EXPECT_EQ(tracker.reports(), (std::vector<Report>{report(4, "hello world", "hello word")}));
        EXPECT_TRUE(tracker.stopped());
        // The reading at 5 came after the stop and was not stored, so the empty one is still the
        // last.
        EXPECT_EQ(tracker.lastRaw(), std::optional<Reading>(field("")));
    }
}

// Typing outside the passage starts the idle second too, although there is nothing to report in
// the end.
TEST(CorrectionTrackerTimeline, KeyReadPushesTheIdleSettleOneSecondOn)
{
    Tracker tracker = trackerFor("hello world", "hello world ");
    tracker.key(UserKeystroke::character(u("x")), 10);
    tracker.reading(field("hello world x"), 10.25, Reason::key);
    EXPECT_EQ(tracker.idleDue(), std::optional<double>(11.25));
    // A late reading of the same text leaves the due time at 11.25, so the extra read after each
    // key does not delay the settling.
    tracker.reading(field("hello world x"), 10.5, Reason::late);
    EXPECT_EQ(tracker.idleDue(), std::optional<double>(11.25));
    // A tick exactly at the due time counts as due. It clears the time even when no report comes
    // of it.
    tracker.tick(11.25);
    EXPECT_EQ(tracker.idleDue(), std::nullopt);
    EXPECT_TRUE(tracker.reports().empty());
}

TEST(CorrectionTrackerTimeline, ReadHeldBackByACommandStillReplacesTheLastReading)
{
    Tracker tracker = trackerFor("hello world", "hello world");
    tracker.reading(field("hello word"), 5, Reason::poll);
    tracker.key(UserKeystroke::command(u("v")), 6);
    ASSERT_EQ(tracker.beforeCommand().size(), 1u);
    // The text from before the command is kept, to tell a field that has not changed yet from one
    // that shows the command's result.
    EXPECT_EQ(tracker.beforeCommand().front().text, std::optional<QString>(u("hello word")));

    // The text is unchanged and just the caret has moved, so the reading is held back. Although it
    // is a key read, it starts no idle second.
    const Reading held{u("hello word"), 3, 0};
    tracker.reading(held, 6.1, Reason::key);
    EXPECT_EQ(tracker.lastRaw(), std::optional<Reading>(held));
    EXPECT_EQ(tracker.idleDue(), std::nullopt);
    EXPECT_TRUE(tracker.reports().empty());

    // Commands older than half a second are forgotten when the next one goes down.
    tracker.key(UserKeystroke::command(u("z")), 6.7);
    ASSERT_EQ(tracker.beforeCommand().size(), 1u);
    EXPECT_EQ(tracker.beforeCommand().front().at, 6.7);
}

TEST(CorrectionTrackerTimeline, StoppedTrackerKeepsItsReportsAndStillAsksForReads)
{
    Tracker tracker = trackerFor("hello world", "hello world");
    tracker.reading(field("hello word"), 3, Reason::poll);
    tracker.reading(field(""), 4, Reason::late);
    ASSERT_TRUE(tracker.stopped());

    // Keys are still recorded and still ask for reads after the stop. The caller has to look at
    // stopped() to know that the readings are of no more use.
    expectReads(tracker.key(UserKeystroke::character(u("a")), 5), {{5.04, Reason::key}, {5.25, Reason::late}});
    EXPECT_EQ(tracker.keys().size(), 1u);
    // Ignored: neither the reports nor the last reading change.
    tracker.reading(field("hello wood"), 5.04, Reason::focus);
    EXPECT_EQ(tracker.reports(), (std::vector<Report>{report(4, "hello world", "hello word")}));
    EXPECT_EQ(tracker.lastRaw(), std::optional<Reading>(field("")));
}

TEST(CorrectionTrackerTimeline, ClearedKeysNoLongerCompleteReadings)
{
    Tracker tracker = trackerFor("hello world", "hello world");
    tracker.key(UserKeystroke::character(u("t")), 2);
    tracker.key(UserKeystroke::character(u("h")), 2.1);
    // With the run "th" still recorded, the reading "hello t" would be completed to "hello th".
    // Once the keys are cleared, it is taken as it stands.
    tracker.clearKeys();
    tracker.reading(Reading{u("hello t"), 7, 0}, 2.2, Reason::focus);
    EXPECT_EQ(tracker.latest(), u("hello t"));
}

// --- Keystrokes -------------------------------------------------------------------------------

TEST(CorrectionTrackerKeys, ReadsWantedForEachKeystroke)
{
    struct Case {
        const char *name;
        UserKeystroke key;
        std::vector<WantedRead> reads;
    };
    // The first read comes 0.04 s after the key and a second one at 0.25 s, for fields that show
    // the key late. A caret move asks for no read.
    const Case cases[] = {
        {"character", UserKeystroke::character(u("a")), {{7.04, Reason::key}, {7.25, Reason::late}}},
        {"backspace", UserKeystroke::backspace(), {{7.04, Reason::key}, {7.25, Reason::late}}},
        {"command", UserKeystroke::command(u("v")), {{7.04, Reason::key}, {7.25, Reason::late}}},
        {"caret move", UserKeystroke::caretMove(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tracker tracker = trackerFor("hello", "hello");
        expectReads(tracker.key(c.key, 7), c.reads);
    }
}

TEST(CorrectionTrackerKeys, ReturnAsksForAnImmediateReadThenTwentyAfterIt)
{
    // The key typed before Return is there to show that Return does not clear the run.
    Tracker tracker = trackerFor("hello", "hello");
    tracker.key(UserKeystroke::character(u("a")), 6.9);
    const auto reads = tracker.key(UserKeystroke::returnKey(), 7);
    ASSERT_EQ(reads.size(), 21u);
    // Due at the time of the key itself, because a chat field may empty right after Return and the
    // final text would be lost.
    EXPECT_EQ(reads.front(), (WantedRead{7, Reason::returnKey}));
    // The k-th read is due at 7 + 0.02 k, so the twentieth falls on 7.4.
    for (size_t k = 1; k < reads.size(); ++k) {
        EXPECT_DOUBLE_EQ(reads[k].at, 7 + 0.02 * double(k));
        EXPECT_EQ(reads[k].why, Reason::after);
    }
    EXPECT_DOUBLE_EQ(reads.back().at, 7.4);
    EXPECT_EQ(tracker.keys().size(), 1u) << "Return leaves the recorded keys as they are";
}

TEST(CorrectionTrackerKeys, TypedRunBeforeATime)
{
    struct Case {
        const char *name;
        std::vector<std::pair<double, UserKeystroke>> keys;
        // This time itself is excluded: with keys at 1, 2 and 3 and a limit of 2, the run is "a".
        double before;
        const char *run;
    };
    const auto ch = [](const char *text) { return UserKeystroke::character(u(text)); };
    // Backspace takes back what the user sees as one character. The thumb with a skin tone is two
    // code points and four UTF-16 units, yet one backspace leaves "a". A backspace on an empty run
    // changes nothing. A command or a caret move starts the run anew, while Return leaves it
    // alone.
    const Case cases[] = {
        {"backspace on an empty run", {{1, UserKeystroke::backspace()}}, 9, ""},
        {"three characters, two backspaces",
         {{1, ch("a")}, {2, ch("b")}, {3, ch("c")}, {4, UserKeystroke::backspace()}, {5, UserKeystroke::backspace()}},
         9,
         "a"},
        {"backspace takes back a whole character",
         {{1, ch("a")}, {2, ch("👍🏽")}, {3, UserKeystroke::backspace()}},
         9,
         "a"},
        {"a command empties the run", {{1, ch("a")}, {2, UserKeystroke::command(u("v"))}, {3, ch("b")}}, 9, "b"},
        {"Return does nothing", {{1, ch("a")}, {2, UserKeystroke::returnKey()}, {3, ch("b")}}, 9, "ab"},
        {"only keys strictly before the time", {{1, ch("a")}, {2, ch("b")}, {3, ch("c")}}, 2, "a"},
        {"a caret move forgets what came before",
         {{1, ch("a")}, {2, UserKeystroke::caretMove()}, {3, ch("b")}},
         9,
         "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tracker tracker = trackerFor("hello", "hello");
        for (const auto &[at, key] : c.keys)
            tracker.key(key, at);
        EXPECT_EQ(tracker.typedRun(c.before), u(c.run));
    }
}

// --- Completing a reading ---------------------------------------------------------------------

TEST(CorrectionTrackerComplete, ReadingAsItIsAboutToBecome)
{
    struct Case {
        const char *name;
        Reading reading;
        const char *run;
        Reading completed;
    };
    // The part of the run already before the caret is looked up, and the rest is put in at the
    // caret. "hello wor" ends in "wor", so "world" adds "ld" and the caret goes from 9 to 11. If
    // the rest already follows the caret, nothing changes. If none of the run shows, it is left
    // out, unless there is a selection for it to replace: "there" becomes "you". In the last case
    // the first half of the pair matches the run, and the old second half ends up as U+FFFD.
    const Case cases[] = {
        {"part of the run shows before the caret", {u("hello wor"), 9, 0}, "world", {u("hello world"), 11, 0}},
        {"the rest already follows the caret", {u("hello world"), 9, 0}, "world", {u("hello world"), 9, 0}},
        {"caret at the start", {u("hello"), 0, 0}, "world", {u("hello"), 0, 0}},
        {"none of the run shows", {u("hello "), 6, 0}, "xyz", {u("hello "), 6, 0}},
        {"all of the run shows", {u("hello xyz"), 9, 0}, "xyz", {u("hello xyz"), 9, 0}},
        {"empty run", {u("hello wor"), 9, 2}, "", {u("hello wor"), 9, 2}},
        {"a caret past the end is clamped", {u("hello wor"), 40, 0}, "world", {u("hello world"), 11, 0}},
        {"the run replaces a selection", {u("hello there"), 6, 5}, "you", {u("hello you"), 9, 0}},
        {"a selection past the end stops at the end", {u("hello there"), 6, 50}, "you", {u("hello you"), 9, 0}},
        {"the rest goes in before text after the caret", {u("say hel."), 7, 0}, "hello", {u("say hello."), 9, 0}},
        {"a replaced half of a pair becomes a replacement character", {u("😀b"), 1, 1}, "x", {u("\ufffdxb"), 2, 0}},
        {"an insertion inside a pair repairs the cut half", {u("😀"), 1, 0}, "😀z", {u("😀z\ufffd"), 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Tracker::complete(c.reading, u(c.run)), c.completed);
    }
}

// --- Reasons and the start ----------------------------------------------------------------------

TEST(CorrectionTrackerReasons, RawValuesRoundTripAndNothingElseParses)
{
    // The text form of returnKey is "return", so its name in the code does not parse.
    const std::pair<Reason, const char *> reasons[] = {
        {Reason::key, "key"},     {Reason::late, "late"},   {Reason::returnKey, "return"},
        {Reason::after, "after"}, {Reason::focus, "focus"}, {Reason::poll, "poll"},
    };
    for (const auto &[reason, raw] : reasons) {
        EXPECT_EQ(Tracker::rawValue(reason), u(raw));
        EXPECT_EQ(Tracker::readReason(u(raw)), std::optional<Reason>(reason));
    }
    // Parsing is exact: other case or a leading space gives none.
    for (const char *other : {"returnKey", "Return", "KEY", "", " poll"})
        EXPECT_EQ(Tracker::readReason(u(other)), std::nullopt) << other;
}

TEST(CorrectionTrackerStart, StartsFromTheBaselinePassageAndTheTrimmedText)
{
    // The dictated text has other case and white space than the field, and the field has text on
    // both sides of the passage.
    const Tracker tracker = trackerFor(" Hello world\n", "Notes: hello world!", 12);
    EXPECT_EQ(tracker.inserted(), u("Hello world"));
    // Taken from the field, hence the small h, and without "Notes: " and the exclamation mark.
    EXPECT_EQ(tracker.latest(), u("hello world"));
    // The dictated text counts as already reported. As it differs from latest() here, the first
    // settling would report the change of case.
    EXPECT_EQ(tracker.reported(), u("Hello world"));
    EXPECT_EQ(tracker.startedAt(), 12);
    EXPECT_FALSE(tracker.stopped());
    EXPECT_TRUE(tracker.reports().empty());
    EXPECT_TRUE(tracker.keys().empty());
    EXPECT_EQ(tracker.lastRaw(), std::nullopt);
    EXPECT_EQ(tracker.idleDue(), std::nullopt);
}

} // namespace
} // namespace ravlo
