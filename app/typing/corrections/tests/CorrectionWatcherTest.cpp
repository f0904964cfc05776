/*
 * Exercises the steps that find inserted text again in a field and tell what the user later turned
 * it into. The string functions come first, called directly with literal texts: splitting into
 * words, searching, locating a passage near the caret and following it into a later text. Arming a
 * watch is then tested against a fake accessibility bus and a hand-set clock, with the log line
 * checked beside the result. Last, the word difference is compared on random input with a plain
 * reference algorithm kept here. Ranges are half-open and count UTF-16 units, so an accent stored
 * as its own code point adds one to an offset.
 */
#include "typing/corrections/CorrectionWatcher.h"

#include "access/fake/FakeAccessibility.h"
#include "clock/fake/ManualClock.h"
#include "base/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>
#include <vector>

namespace ravlo {

// GoogleTest finds this through argument-dependent lookup when an expectation fails, also for a
// Range inside an optional or a list. Lookup of that kind would miss it in the anonymous namespace
// below, and failures would then show raw bytes instead of offsets.
void PrintTo(const CorrectionWatcher::Range &range, std::ostream *out)
{
    *out << "[" << range.start << ", " << range.end << ")";
}

namespace {

using Range = CorrectionWatcher::Range;
using Baseline = CorrectionWatcher::Baseline;
using Matching = CorrectionWatcher::Matching;

// Turns a literal into the QString the watcher works on. Offsets in the expectations refer to the
// result, not to the UTF-8 bytes: U+00E9 is two bytes but one unit here.
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// The range of the `nth` (from 0) occurrence of `part` in `text`, written as the text it covers.
Range rangeOf(const QString &text, const QString &part, int nth = 0)
{
    // Starting at -1 makes the first search begin at offset 0. Later searches begin one unit after
    // the previous hit, so overlapping occurrences count too.
    qsizetype at = -1;
    for (int i = 0; i <= nth; ++i)
        at = text.indexOf(part, at + 1);
    // ASSERT_GE would not compile here, because GoogleTest's fatal assertions need a function
    // returning void. A missing part therefore marks the test as failed and the function still
    // returns a range.
    EXPECT_GE(at, 0) << part.toStdString() << " is not in " << text.toStdString();
    return {at, at + part.size()};
}

// --- Words and folding -----------------------------------------------------------------------

TEST(CorrectionWatcherWords, RunsOfNonWhiteSpaceCharacters)
{
    struct Case {
        const char *text;
        std::vector<const char *> words;
    };
    // Besides tabs and line feeds, the separators include the paragraph separator, the ideographic
    // space and the no-break space. Punctuation stays attached to its word, and a combining accent
    // or an emoji with a skin tone does not split one.
    const Case cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"one", {"one"}},
        {"  two  words ", {"two", "words"}},
        {"tab\tline\nparagraph\u2029ideographic\u3000no-break\u00a0end",
         {"tab", "line", "paragraph", "ideographic", "no-break", "end"}},
        {"caf\u0065\u0301 \U0001F44D\U0001F3FD!", {"caf\u0065\u0301", "\U0001F44D\U0001F3FD!"}},
    };
    for (const Case &c : cases) {
        const QString text = u(c.text);
        QStringList words;
        // Comparing the covered text rather than the offsets lets a failure print the words
        // themselves.
        for (const Range &word : CorrectionWatcher::wordRanges(text))
            words.append(text.mid(word.start, word.length()));
        QStringList expected;
        for (const char *word : c.words)
            expected.append(u(word));
        EXPECT_EQ(words, expected) << c.text;
    }
}

TEST(CorrectionWatcherWords, FoldMakesTypographicQuotesPlainAndKeepsOffsets)
{
    EXPECT_EQ(CorrectionWatcher::fold(u("\u2018a\u2019 \u201Bb\u2032 \u201Cc\u201D \u201Fd\u2033 \u00abe\u00bb")),
              u("'a' 'b' \"c\" \"d\" \u00abe\u00bb"));
}

TEST(CorrectionWatcherOccurrences, NeverOverlapAndStopAfterSixtyFiveMatches)
{
    // The search resumes at the end of a match: after 0 to 2 and 2 to 4, a single "a" is left,
    // which is too short for a third.
    EXPECT_EQ(CorrectionWatcher::occurrences(u("aa"), u("aaaaa"), Matching::exact), (QList<Range>{{0, 2}, {2, 4}}));
    const QString many = u("ab ").repeated(100);
    const QList<Range> found = CorrectionWatcher::occurrences(u("ab"), many, Matching::exact);
    // Fatal on purpose, since last() must not be called on an empty list.
    ASSERT_EQ(found.size(), 65);
    // One repeat of "ab " is three units long, so the 65th match, index 64, covers 192 to 194.
    EXPECT_EQ(found.last(), (Range{64 * 3, 64 * 3 + 2}));
}

TEST(CorrectionWatcherOccurrences, MatchWholeCharactersOnly)
{
    // "e" followed by a combining accent is one character: an exact search for "e" must not
    // cut it, while a loose one takes the whole character.
    const QString text = u("cafe\u0301");
    EXPECT_TRUE(CorrectionWatcher::occurrences(u("cafe"), text, Matching::exact).isEmpty());
    EXPECT_EQ(CorrectionWatcher::occurrences(u("cafe"), text, Matching::loose), (QList<Range>{{0, 5}}));
    // The range measures the searched text, not the pattern: four units of precomposed "café"
    // match five units, the accent being separate there.
    EXPECT_EQ(CorrectionWatcher::occurrences(u("caf\u00e9"), text, Matching::exact), (QList<Range>{{0, 5}}));
}

// --- Locating the passage --------------------------------------------------------------------

TEST(CorrectionWatcherLocate, FindsThePassageTheCaretPointsAt)
{
    const QString thrice = u("Hi there. Hi there. Hi there.");
    const QString curly = u("Well, Don\u2019t worry about it");
    struct Case {
        const char *name;
        QString inserted;
        QString text;
        // Without a caret the last occurrence is taken. With one, the choice goes by the distance
        // from the caret to the end of an occurrence: in "ab xab" with the caret at 4, the ends 2
        // and 6 are both two away, so the earlier wins. Measured to the starts, the second would
        // have won at distance zero.
        std::optional<qsizetype> caret;
        std::optional<Range> expected;
    };
    // Exact matches are preferred to loose ones before the caret is considered. Thus "café"
    // without a caret gives 0 to 5 in the decomposed text, although the plain "cafe" after it
    // comes last and would match loosely.
    const Case cases[] = {
        {"empty inserted text", u(""), u("some text"), 0, std::nullopt},
        {"white-space-only inserted text", u(" \t\n\u3000"), u("some text"), 0, std::nullopt},
        {"empty field text", u("hello"), u(""), 0, std::nullopt},
        {"no occurrence", u("goodbye"), u("hello world"), 0, std::nullopt},
        {"inserted text trimmed", u(" hello world\n"), u("say hello world"), std::nullopt, Range{4, 15}},
        {"curly apostrophe and capital found loosely", u("don't worry"), curly, 0,
         rangeOf(curly, u("Don\u2019t worry"))},
        {"accents ignored loosely", u("cafe"), u("un caf\u00e9"), std::nullopt, Range{3, 7}},
        {"canonically equivalent text is exact", u("caf\u00e9"), u("cafe\u0301 cafe"), std::nullopt, Range{0, 5}},
        {"exact occurrence beats a nearer loose one", u("Apple"), u("apple Apple"), 0, Range{6, 11}},
        {"caret right after the second of three", u("Hi there."), thrice, 19, rangeOf(thrice, u("Hi there."), 1)},
        {"equal distance: the earlier", u("ab"), u("ab xab"), 4, Range{0, 2}},
        {"no caret: the last", u("Hi there."), thrice, std::nullopt, rangeOf(thrice, u("Hi there."), 2)},
        {"caret past the end clamped", u("ab"), u("ab xab"), 1000, Range{4, 6}},
        {"negative caret clamped", u("ab"), u("ab xab"), -5, Range{0, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CorrectionWatcher::locatePassage(c.inserted, c.text, c.caret), c.expected) << c.name;
}

// --- Following the passage -------------------------------------------------------------------

Baseline foxBaseline()
{
    const QString text = u("I saw the quick brown fox today");
    // The passage covers 6 to 25, with two words before it and one after, so the cases can edit
    // either side as well as the inside.
    return {text, rangeOf(text, u("the quick brown fox"))};
}

TEST(CorrectionWatcherFollow, GivesWhatThePassageBecame)
{
    const QString oldPassage = u("the quick brown fox");
    const QString between = u("I saw the quick brown fox today");
    struct Case {
        const char *name;
        Baseline baseline;
        QString later;
        // No value means the passage is gone or cannot be followed, which differs from an
        // unchanged passage, whose old text is returned. Only words are compared: changed white
        // space, or an accent stored differently, still yields the baseline's own spelling. A word
        // replaced at the edge belongs to the passage ("a quick brown fox"), while one merely
        // added after it ("jumping") does not.
        std::optional<QString> expected;
    };
    // The range 9 to 10 is just the space after "the", so it holds no word to follow. The text is
    // 31 units long, which puts the end 99 outside it.
    const Case cases[] = {
        {"unchanged", foxBaseline(), u("I saw the quick brown fox today"), oldPassage},
        {"a word replaced", foxBaseline(), u("I saw the quick red fox today"), u("the quick red fox")},
        {"a word added after the passage", foxBaseline(), u("I saw the quick brown fox jumping today"), oldPassage},
        {"words added before the passage", foxBaseline(), u("Yesterday I saw the quick brown fox today"), oldPassage},
        {"a word added inside", foxBaseline(), u("I saw the very quick brown fox today"),
         u("the very quick brown fox")},
        {"white space changed inside", foxBaseline(), u("I saw the  quick brown\nfox today"), oldPassage},
        {"every word deleted", foxBaseline(), u("I saw today"), std::nullopt},
        {"first word replaced", foxBaseline(), u("I saw a quick brown fox today"), u("a quick brown fox")},
        {"first word deleted", foxBaseline(), u("I saw quick brown fox today"), u("quick brown fox")},
        {"last word replaced at the end", foxBaseline(), u("I saw the quick brown dog"), u("the quick brown dog")},
        {"case counts", foxBaseline(), u("I saw the Quick brown fox today"), u("the Quick brown fox")},
        {"canonically equivalent words are equal", Baseline{u("un caf\u00e9 noir"), {3, 7}}, u("un cafe\u0301 noir"),
         u("caf\u00e9")},
        {"passage covering only white space", Baseline{between, {9, 10}}, between, std::nullopt},
        {"passage range outside the text", Baseline{between, {20, 99}}, between, std::nullopt},
        {"later text over 200,000 characters", foxBaseline(),
         u("I saw the quick red fox today ") + QString(200'000, QLatin1Char('x')), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CorrectionWatcher::follow(c.baseline, c.later), c.expected) << c.name;
}

// "start w0 w1 ... end" with the words from `first` up to `last` (exclusive) and `edit` applied.
QString numberedWords(int first, int last, const std::function<QString(int)> &word)
{
    // The outer words are the same in any two texts built here, so they form a common head and
    // tail around the numbered middle.
    QStringList words{u("start")};
    for (int i = first; i < last; ++i)
        words.append(word(i));
    words.append(u("end"));
    return words.join(QLatin1Char(' '));
}

TEST(CorrectionWatcherFollow, DiffsAMiddleOfFiveThousandWords)
{
    // Numbers repeat after 97 words, so a word has many equal partners elsewhere and the
    // difference cannot rely on words being unique.
    const auto plain = [](int i) { return u("w%1").arg(i % 97); };
    // Six of the 5,000 words change: 0, 999, 1999, 2999, 3999 and 4999. Changing the first and the
    // last keeps the common head and tail from reaching into the middle and making the problem
    // smaller.
    const auto edited = [&](int i) { return i == 0 || i % 1000 == 999 ? u("W%1").arg(i) : plain(i); };
    const QString before = numberedWords(0, 5000, plain);
    // "start " takes six units and " end" takes four, so the passage is exactly the numbered
    // words. The expected text below drops the same ten units.
    const Range passage{6, before.size() - 4};
    const QString later = numberedWords(0, 5000, edited);
    EXPECT_EQ(CorrectionWatcher::follow({before, passage}, later), later.mid(6, later.size() - 10));

    // One word more on the new side makes a change of 5,001 words: given up.
    const QString longer = numberedWords(0, 5001, edited);
    EXPECT_EQ(CorrectionWatcher::follow({before, passage}, longer), std::nullopt);
}

// --- Arming a watch --------------------------------------------------------------------------

constexpr qint64 kPid = 4242;

// A bus with one editor whose text field has the focus.
struct WatchRig {
    FakeAccessibility accessibility;
    ManualClock clock;
    int field = -1;

    // Sets up all that arming needs, so a refusal test only has to take one thing away. The
    // element is added before the focus is set, because setFocus needs the number addElement
    // returns.
    WatchRig()
    {
        accessibility.setTrusted(true);
        accessibility.addApplication(kPid, u("editor"), u("Notes"));
        accessibility.setFocusedApplication(kPid);
        FakeAccessibility::Element element;
        element.text = u("Dear Sam, thanks");
        element.caret = element.text.size();
        field = accessibility.addElement(element);
        accessibility.setFocus(kPid, field);
        // A fixed time away from the epoch, so a takenAt that was never filled in would not
        // compare equal by chance.
        clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::hours(500'000)));
    }
};

AppContext editorContext()
{
    AppContext context;
    context.bundleIdentifier = u("editor");
    // This is the text from before the insertion, whereas the rig's field already ends in the
    // inserted "thanks".
    context.textBeforeCursor = u("Dear Sam, ");
    return context;
}

TEST(CorrectionWatcherWatch, RefusesWithTheFirstReasonThatApplies)
{
    struct Case {
        const char *name;
        QString inserted;
        std::function<void(WatchRig &, AppContext &)> setUp;
        const char *line;
    };
    // The first case meets two conditions at once, an empty insertion and a secure field, and so
    // pins which is reported. A missing focused application and a missing focused element share
    // one message.
    const Case cases[] = {
        {"nothing inserted, even into a password field", u(""),
         [](WatchRig &, AppContext &c) { c.isSecureField = true; }, "correction watch not armed: nothing was inserted"},
        {"password field", u("hi"), [](WatchRig &, AppContext &c) { c.isSecureField = true; },
         "correction watch not armed: the field is a password or a password manager"},
        {"password manager", u("hi"), [](WatchRig &, AppContext &c) { c.bundleIdentifier = u("keepassxc"); },
         "correction watch not armed: the field is a password or a password manager"},
        {"no bus", u("hi"), [](WatchRig &r, AppContext &) { r.accessibility.setTrusted(false); },
         "correction watch not armed: Accessibility is not granted, so the field cannot be read back"},
        {"no focused element", u("hi"), [](WatchRig &r, AppContext &) { r.accessibility.setFocus(kPid, -1); },
         "correction watch not armed: nothing is focused to watch"},
        {"no focused application", u("hi"), [](WatchRig &r, AppContext &) { r.accessibility.setFocusedApplication(0); },
         "correction watch not armed: nothing is focused to watch"},
    };
    for (const Case &c : cases) {
        WatchRig rig;
        AppContext context = editorContext();
        c.setUp(rig, context);
        // Created after the setup and before the call. The comparison below is with a whole list,
        // so a second matching line would fail as much as a missing one.
        testing::LogCapture log;
        EXPECT_EQ(CorrectionWatcher::watch(u("utt-1"), c.inserted, context, rig.accessibility, rig.clock), std::nullopt)
            << c.name;
        EXPECT_EQ(log.texts(QtInfoMsg, "injection"), std::vector<std::string>{c.line}) << c.name;
    }
}

TEST(CorrectionWatcherWatch, ArmsOnTheFocusedElementWithTheAnchorBeforeTheCaret)
{
    struct Case {
        std::optional<QString> before;
        QString anchor;
        const char *line;
    };
    // Ninety characters, of which the anchor keeps the last forty and drops the x's. The accented
    // ones take more than one UTF-16 unit apiece, so a limit counted in units would keep too few
    // or cut one apart.
    const QString longBefore = u("x").repeated(50) + u("é́").repeated(40);
    const Case cases[] = {
        {u("Dear Sam, "), u("Dear Sam, "), "correction watch armed for utt-1, anchor present"},
        {longBefore, u("é́").repeated(40), "correction watch armed for utt-1, anchor present"},
        {std::nullopt, u(""), "correction watch armed for utt-1, anchor absent"},
    };
    for (const Case &c : cases) {
        WatchRig rig;
        AppContext context = editorContext();
        context.textBeforeCursor = c.before;
        testing::LogCapture log;
        const auto armed = CorrectionWatcher::watch(u("utt-1"), u("thanks"), context, rig.accessibility, rig.clock);
        // Fatal, because the checks that follow dereference the result; the same holds for the
        // element below.
        ASSERT_TRUE(armed);
        EXPECT_EQ(armed->utteranceID, u("utt-1"));
        ASSERT_TRUE(armed->element);
        EXPECT_EQ(armed->element->element, rig.accessibility.handle(rig.field));
        EXPECT_EQ(rig.accessibility.timeoutOf(armed->element->element), 250);
        EXPECT_EQ(armed->inserted, u("thanks"));
        EXPECT_EQ(armed->anchorBefore, c.anchor);
        EXPECT_EQ(armed->takenAt, rig.clock.wallNow());
        EXPECT_EQ(log.texts(QtInfoMsg, "injection"), std::vector<std::string>{c.line});
    }
}

// --- The word difference ---------------------------------------------------------------------

// The straightforward form: the whole table of longest-common-subsequence lengths of every pair
// of suffixes, then a walk from the start that removes an old word whenever a shortest script
// remains possible, else pairs equal words, else inserts a new one.
CorrectionWatcher::WordDifference quadraticDifference(const std::vector<int> &before, const std::vector<int> &after)
{
    const std::size_t n = before.size();
    const std::size_t m = after.size();
    // Entry i, j is the longest common subsequence of the old words from i on and the new words
    // from j on. The extra row and column stand for an empty suffix and stay zero, which lets the
    // recurrence read i + 1 and j + 1 unchecked.
    std::vector<std::vector<int>> lengths(n + 1, std::vector<int>(m + 1, 0));
    // The test comes before the decrement, so the body sees n - 1 down to 0 and the unsigned index
    // never wraps within it. Going backwards fills the larger suffix indexes first, as the
    // recurrence needs.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            lengths[i][j] =
                before[i] == after[j] ? lengths[i + 1][j + 1] + 1 : std::max(lengths[i + 1][j], lengths[i][j + 1]);
        }
    }
    CorrectionWatcher::WordDifference difference{std::vector<bool>(n, false), std::vector<bool>(m, false)};
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < n || j < m) {
        // Dropping the old word is free if the common length stays the same, and this is tried
        // even when the two words are equal. For old {1, 1} and new {1}, the first 1 is removed
        // and the second paired.
        if (i < n && lengths[i + 1][j] == lengths[i][j]) {
            difference.removed[i++] = true;
        } else if (i < n && j < m && before[i] == after[j]) {
            ++i;
            ++j;
        } else {
            // A new word is sure to remain here: with the new side used up, both lengths are zero
            // and the removal branch is taken, and with the old side used up the loop condition
            // guarantees j < m.
            difference.inserted[j++] = true;
        }
    }
    return difference;
}

TEST(CorrectionWatcherDifference, LinearSpaceFormAgreesWithTheQuadraticForm)
{
    // The seed is constant and the standard fixes this generator's output, so a failing round
    // number can be reproduced.
    std::mt19937 random(20261216);
    for (int round = 0; round < 3000; ++round) {
        // One to four distinct words in lists of 0 to 12 give many duplicates, and so many equally
        // short scripts, as well as empty sides.
        const int alphabet = 1 + int(random() % 4);
        const auto words = [&] {
            std::vector<int> list(random() % 13);
            for (int &word : list)
                word = int(random() % alphabet);
            return list;
        };
        const std::vector<int> before = words();
        const std::vector<int> after = words();
        // Equality is required flag by flag, not just in the number of changes, so the linear form
        // must break ties as the reference does: removals as early as possible.
        ASSERT_EQ(CorrectionWatcher::wordDifference(before, after), quadraticDifference(before, after))
            << "round " << round;
    }
}

} // namespace
} // namespace ravlo
