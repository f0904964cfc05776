// What the engine does to a transcript without the English dictionary (its capitals are in
// CapitalsTest.cpp): terms, spoken commands, tidying, and which part of a text in progress is
// settled.

#include "FieldLines.h"
#include "SpokenCommands.h"
#include "TermApplier.h"
#include "TextPipeline.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace ravlo::helper {
namespace {

// Runs tables of spoken text through the text rules and compares the written result. Most cases go
// through finished(), which marks a dictation as complete so that it gets its closing punctuation;
// the settled cases set that flag themselves. The field's surroundings and the command switch
// travel in each request, so one pipeline serves a whole table without cases affecting each other.
// Terms and line counting are also tested directly, below the pipeline. The pipelines get a null
// second argument, and only the last one has a term.
TextRequest finished(const std::string &text)
{
    TextRequest request;
    request.text = text;
    request.finished = true;
    return request;
}

TEST(TidyTest, WritesTheCommandsPaneExamples)
{
    struct Case {
        std::string said;
        std::string written;
    };
    // The application turns "new line" into a line break afterwards.
    const std::vector<Case> cases = {
        {"my number is nine one seven five five five one two three four", "My number is (917) 555-1234."},
        {"i live at 1902 palisade avenue", "I live at 1902 Palisade Avenue."},
        {"hello comma how are you question mark", "Hello, how are you?"},
        {"i think i should go new line see you tomorrow", "I think I should go new line See you tomorrow."},
    };
    // With no terms and no dictionary, the capitals in "Palisade Avenue" and the grouping of ten
    // digits as (917) 555-1234 must come from the rules alone.
    const TextPipeline pipeline({}, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(pipeline.process(finished(c.said)).text, c.written);
    }
}

TEST(TidyTest, FollowsTheFieldAndTheSettings)
{
    struct Case {
        std::string said;
        std::optional<std::string> before, after;
        bool commands = true;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"and then i slept", "I went home", std::nullopt, true, "and then I slept."},
        {"ok", "Done. ", std::nullopt, true, "Ok."},
        {"ok", "First line\n", std::nullopt, true, "Ok."},
        {"hello", std::nullopt, " world", true, "Hello"},
        {"hello", std::nullopt, "  \nmore", true, "Hello."},
        {"call five five five one two three four", std::nullopt, std::nullopt, true, "Call 555-1234."},
        {"one two", std::nullopt, std::nullopt, true, "One two."},
        {"room one two oh", std::nullopt, std::nullopt, true, "Room 120."},
        {"oh one two", std::nullopt, std::nullopt, true, "Oh one two."},
        {"iPhone is great", std::nullopt, std::nullopt, true, "iPhone is great."},
        {"go new line see", std::nullopt, std::nullopt, false, "Go new line see."},
        {"comma hello", std::nullopt, std::nullopt, true, "Comma hello."},
        {"what time is it question mark then go", std::nullopt, std::nullopt, true, "What time is it? Then go."},
        {"i'm sure i'll go", std::nullopt, std::nullopt, true, "I'm sure I'll go."},
        {"is it done?", std::nullopt, std::nullopt, true, "Is it done?"},
        {"wait comma", std::nullopt, std::nullopt, true, "Wait,"},
        {"   ", std::nullopt, std::nullopt, true, ""},
    };
    const TextPipeline pipeline({}, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        TextRequest request = finished(c.said);
        request.contextBefore = c.before;
        request.contextAfter = c.after;
        // With commands off, "new line" is ordinary text, so the "see" after it gets no capital.
        request.commands = c.commands;
        EXPECT_EQ(pipeline.process(request).text, c.written);
    }
}

TEST(SpokenCommandsTest, TakesBackLinesAndReachesBeforeTheText)
{
    struct Case {
        std::string said;
        std::string written;
        std::vector<std::string> fired; // action:count:describe:phrase
        // The lines a command asked for beyond those in this dictation. "hello rv minus three"
        // asks for three, "hello" supplies one, and two are left to take from the field.
        int overflowLines = 0;
        // Set when "rv clear" has no words before it to remove. In "hello there rv clear goodbye"
        // it has some, so this stays false.
        bool overflowClear = false;
    };
    // Taking back a line also takes the "new line" before it. A line with no words does not count:
    // in "a new line rv minus one b" the command removes "a", and "B." remains. A bare "rv" or
    // "minus four" is no command and stays as words.
    const std::vector<Case> cases = {
        {"first line new line second line rv minus one",
         "First line.",
         {"remove_lines:1:took back the last line:rv minus one"}},
        {"a new line rv minus one b", "B.", {"remove_lines:1:took back the last line:rv minus one"}},
        {"hello there rv clear goodbye", "Goodbye.", {"remove_all:1:took back everything just dictated:rv clear"}},
        {"rv clear", "", {"remove_all:1:took back everything just dictated:rv clear"}, 0, true},
        {"RV -2", "", {"remove_lines:2:took back the last two lines:RV -2"}, 2},
        {"hello rv minus three", "", {"remove_lines:3:took back the last three lines:rv minus three"}, 2},
        {"r v minus two", "", {"remove_lines:2:took back the last two lines:r v minus two"}, 2},
        {"RV-1.", "", {"remove_lines:1:took back the last line:RV-1."}, 1},
        {"R.V. minus 1", "", {"remove_lines:1:took back the last line:R.V. minus 1"}, 1},
        {"i drove an rv yesterday", "I drove an rv yesterday.", {}},
        {"rv minus four", "Rv minus four.", {}},
    };
    const TextPipeline pipeline({}, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        const ProcessedText out = pipeline.process(finished(c.said));
        EXPECT_EQ(out.text, c.written);
        std::vector<std::string> fired;
        // Joined into one string so that a single comparison covers all four parts. The phrase
        // keeps the spelling it was given, as in "R.V. minus 1".
        for (const FiredCommand &f : out.commands)
            fired.push_back(f.action + ":" + std::to_string(f.count) + ":" + f.describe + ":" + f.phrase);
        EXPECT_EQ(fired, c.fired);
        EXPECT_EQ(out.overflowLines, c.overflowLines);
        EXPECT_EQ(out.overflowClear, c.overflowClear);
        // The overflow message and the two overflow fields must agree: there is text exactly when
        // something reaches beyond this dictation.
        EXPECT_EQ(out.overflow.empty(), c.overflowLines == 0 && !c.overflowClear);
    }
}

TEST(SpokenCommandsTest, AreLeftAsWordsWhenSwitchedOff)
{
    TextRequest request = finished("hello rv clear");
    request.commands = false;
    const ProcessedText out = TextPipeline({}, nullptr).process(request);
    EXPECT_EQ(out.text, "Hello rv clear.");
    EXPECT_TRUE(out.commands.empty());
}

TEST(FieldLinesTest, CountsTheCharactersOfTheLastLines)
{
    // The line break before a counted line belongs to it: "second line" is 11 characters, plus 1
    // makes 12. Two lines add 10 + 1 for 23.
    EXPECT_EQ(FieldLines::charactersOfLastLines("Hi.\nfirst line\nsecond line", 1), 12u);
    EXPECT_EQ(FieldLines::charactersOfLastLines("Hi.\nfirst line\nsecond line", 2), 23u);
    // Asking for more lines than there are gives the whole text: 3 + 1 + 10 + 1 + 11 = 26.
    EXPECT_EQ(FieldLines::charactersOfLastLines("Hi.\nfirst line\nsecond line", 5), 26u);
    EXPECT_EQ(FieldLines::charactersOfLastLines("abc", 1), 3u);
    // A break at the end closes the last line and does not open an empty one, so the count covers
    // both breaks and "b".
    EXPECT_EQ(FieldLines::charactersOfLastLines("a\nb\n", 1), 3u);
    EXPECT_EQ(FieldLines::charactersOfLastLines("", 1), 0u);
    // Counts what a reader sees as characters, not bytes: the "o" with its combining mark is one
    // and the emoji is one, so 1 break + 5 letters + 1 space + 1 emoji = 8.
    EXPECT_EQ(FieldLines::charactersOfLastLines("x\nwo\xcc\x88rld \xf0\x9f\x91\x8d", 1), 8u);

    // Here the spoken words "new line" are the separator and are counted with their spaces: 1 + 8
    // + 1 + 5 for " new line Three" makes 15. The second line adds 13 for 28.
    EXPECT_EQ(FieldLines::charactersOfLastSpokenLines("One new line Two new line Three", 1), 15u);
    EXPECT_EQ(FieldLines::charactersOfLastSpokenLines("One new line Two new line Three", 2), 28u);
    // A closing "new line" belongs to the line it ends: 13 for " new line Two" and 9 for the last
    // " new line" make 22.
    EXPECT_EQ(FieldLines::charactersOfLastSpokenLines("One new line Two new line", 1), 22u);
    EXPECT_EQ(FieldLines::charactersOfLastSpokenLines("Solo", 1), 4u);
}

Term term(std::string heard, std::string meant)
{
    Term t;
    t.heard = std::move(heard);
    t.meant = std::move(meant);
    return t;
}

TEST(TermApplierTest, ReplacesWordsKeepingPunctuationAndCapitals)
{
    // A gated term applies only with one of its context words close by, on either side. "house"
    // right next to "there" is enough; in "there is the big house" it is four words away and the
    // term is left alone.
    Term gated = term("there", "their");
    gated.gated = true;
    gated.context = {"house"};
    Term off = term("teh", "the");
    off.enabled = false;
    // Not live, so it is skipped like the disabled term above, and "teh colour" comes through
    // unchanged.
    Term changedBack = term("colour", "color");
    changedBack.live = false;
    const std::vector<Term> terms = {term("jon", "John"), term("new york", "New York"), gated, off, changedBack};

    struct Case {
        std::string text;
        std::string written;
        // Lists the terms by their heard form, whatever the text looked like: "Jon" and "(jon)"
        // both report "jon". Only whole words match, so "jonathan" reports nothing.
        std::vector<std::string> applied;
    };
    const std::vector<Case> cases = {
        {"tell jon, now", "tell John, now", {"jon"}},
        {"Jon said", "John said", {"jon"}},
        {"(jon)", "(John)", {"jon"}},
        {"in new york city with jon", "in New York city with John", {"new york", "jon"}},
        {"there house", "their house", {"there"}},
        {"the house there", "the house their", {"there"}},
        {"over there", "over there", {}},
        {"there is the big house", "there is the big house", {}},
        {"teh colour", "teh colour", {}},
        {"jonathan", "jonathan", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const auto result = TermApplier::apply(Words::split(c.text), terms);
        EXPECT_EQ(Words::join(result.words), c.written);
        EXPECT_EQ(result.applied, c.applied);
    }
    // Counted in words: "new york" is the longest at two.
    EXPECT_EQ(TermApplier::longestHeard(terms), 2u);
}

TEST(SettledTest, HoldsBackOnlyWhatMoreWordsCanChange)
{
    struct Case {
        std::string text;
        bool complete;
        std::string settled;
    };
    // An unfinished text keeps back a tail that later words could rewrite: "nine one" may grow
    // into a number, "12 main" into an address, "question" into "question mark", "rv" into a
    // command. In the last row the command has already taken back the second line, so only "First"
    // remains, without the full stop that a complete text gets.
    const std::vector<Case> cases = {
        {"hello world how", false, "Hello world how"},
        {"hello world how", true, "Hello world how."},
        {"my number is nine one", false, "My number is"},
        {"i live at 12 main", false, "I live at"},
        {"hello rv", false, "Hello"},
        {"hello r v minus", false, "Hello"},
        {"what is it question", false, "What is it"},
        {"rv", false, ""},
        {"first new line second rv minus one", false, "First"},
    };
    const TextPipeline pipeline({}, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        TextRequest request;
        request.text = c.text;
        request.finished = c.complete;
        const std::string settled = pipeline.settled(request);
        EXPECT_EQ(settled, c.settled);
        // rfind() from position 0 is a test for a prefix. Settled text has to open the full
        // result, or words already given out would have to change. An empty settled text passes
        // trivially.
        EXPECT_EQ(pipeline.process(request).text.rfind(settled, 0), 0u) << "not a prefix";
    }
    // A two-word term keeps the last word open: it may become the start of the term.
    TextRequest request;
    request.text = "we flew to new";
    // Without terms the last word settles at once, as "how" does in the first row above; here the
    // two-word term is what keeps "new" back.
    EXPECT_EQ(TextPipeline({term("new york", "New York")}, nullptr).settled(request), "We flew to");
}

} // namespace
} // namespace ravlo::helper
