/*
 * Checks TextFormatter::format() row by row: each test hands a table to one helper, which turns
 * the UTF-8 literals into QStrings, builds a Context from the field kind and the text on both
 * sides, and compares the result with the expected text exactly. The rows share no state, and a
 * row that fails does not stop the rows after it.
 */
#include "typing/text/TextFormatter.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace ravlo {
namespace {

// Rows fill this by position. The three optionals have the same type, so swapping the texts before
// and after still compiles and only changes what is tested.
struct FormatCase {
    const char *name;
    const char *text; // UTF-8, as every text here
    std::optional<const char *> fieldKind;
    std::optional<const char *> before;
    std::optional<const char *> after;
    bool applyCommands;
    const char *expected;
};

// Keeps absent and empty apart: none stays nullopt, while "" becomes an optional that holds an
// empty QString. The conditional needs the explicit type because QString and nullopt have no
// common one.
std::optional<QString> toText(std::optional<const char *> utf8)
{
    return utf8 ? std::optional<QString>(QString::fromUtf8(*utf8)) : std::nullopt;
}

void expectFormats(const std::vector<FormatCase> &cases)
{
    for (const FormatCase &c : cases) {
        SCOPED_TRACE(c.name);
        const TextFormatter::Context context{toText(c.fieldKind), toText(c.before), toText(c.after)};
        EXPECT_EQ(TextFormatter::format(QString::fromUtf8(c.text), context, c.applyCommands),
                  QString::fromUtf8(c.expected));
    }
}

constexpr std::nullopt_t none = std::nullopt;

TEST(TextFormatterTest, BlankTranscriptGivesNothing)
{
    // The third row sits between two words, where a transcript with content would gain a blank on
    // both sides; a blank one must add nothing.
    expectFormats({
        {"no context", "   ", none, none, none, true, ""},
        {"blanks and line breaks", " \n\t ", none, none, none, true, ""},
        {"after a word, before a word", "  ", "text", "I went", "home", true, ""},
        {"terminal", " ", "terminal", "ls", none, false, ""},
    });
}

TEST(TextFormatterTest, SpokenCommandsBecomeLineBreaks)
{
    // Only the phrase is replaced, so the blanks around it stay: "one new line two" gives "one \n
    // two". Outer blanks must go before the replacement, or trimming would also remove the line
    // break that "new line" alone turns into.
    expectFormats({
        {"new paragraph", "Dear Sam new paragraph thanks", none, none, none, true, "Dear Sam \n\n thanks"},
        {"new line", "one new line two", none, none, none, true, "one \n two"},
        {"any case", "one New Line two NEW PARAGRAPH three", none, none, none, true, "one \n two \n\n three"},
        {"one word is not the command", "add a newline here", none, none, none, true, "add a newline here"},
        {"inside other words", "renew lines", none, none, none, true, "renew lines"},
        {"commands off", "one new line two", none, none, none, false, "one new line two"},
        {"whole transcript", "new line", none, none, none, true, "\n"},
        {"outer blanks go first", "  new line  ", none, none, none, true, "\n"},
        {"no blank before a leading line break", "new line next", none, "done", none, true, "\n next"},
    });
}

TEST(TextFormatterTest, TerminalsAndCodeGetPlainTypography)
{
    // In a terminal the ellipsis first becomes three full stops, which are then dropped at the
    // ends, so "wait…" gives "wait". A transcript of full stops alone is not treated as blank:
    // after "ls" it still yields the separating blank, whereas the " " transcript in the first
    // test yields nothing.
    expectFormats({
        {"terminal quotes, dash and ellipsis", "echo \u201Chi\u201D \u2018there\u2019 \u2014 wait\u2026", "terminal",
         none, none, false, "echo \"hi\" 'there' -- wait"},
        {"terminal drops end full stops", "Run it.", "terminal", none, none, false, "Run it"},
        {"terminal drops leading full stops too", "..run", "terminal", none, none, false, "run"},
        {"terminal keeps inner full stops", "cd ../src.", "terminal", none, none, false, "cd ../src"},
        {"code keeps full stops", "Call it\u2026", "code", none, none, false, "Call it..."},
        {"code quotes", "say \u201Chi\u201D", "code", none, none, false, "say \"hi\""},
        {"other fields keep typography", "\u201Chi\u201D \u2014 wait\u2026", "email", none, none, false,
         "\u201Chi\u201D \u2014 wait\u2026"},
        {"terminal full stops only, after a word", "...", "terminal", "ls", none, false, " "},
        {"terminal full stops only, after a blank", "...", "terminal", "ls ", none, false, ""},
        {"terminal full stops only, no context", "\u2026", "terminal", none, none, false, ""},
    });
}

TEST(TextFormatterTest, ContinuationWordLosesItsCapitalInAnUnfinishedSentence)
{
    // The capital goes only if the text before is unfinished and the whole first word matches:
    // "However," matches despite its comma, "Andrew" does not match "And". A blank at the end of
    // the text before does not finish a sentence, but a line break does.
    expectFormats({
        {"unfinished sentence", "And then I slept.", none, "I went home", none, false, " and then I slept."},
        {"finished sentence", "And then I slept.", none, "I went home.", none, false, " And then I slept."},
        {"after a question", "But why?", none, "Really?", none, false, " But why?"},
        {"after a colon", "So here it is", none, "Note:", none, false, " So here it is"},
        {"after a line feed", "And then I slept.", none, "I went home\n", none, false, "And then I slept."},
        {"after a carriage return and line feed", "And then", none, "I went home\r\n", none, false, "And then"},
        {"word with punctuation", "However, it rained.", none, "I stayed", none, false, " however, it rained."},
        {"after a blank", "Because I can", none, "fine ", none, false, "because I can"},
        {"not a continuation word", "Andrew came", none, "I met", none, false, " Andrew came"},
        {"lower case already", "and so on", none, "this", none, false, " and so on"},
        {"no text before", "And then", none, none, none, false, "And then"},
        {"empty text before", "And then", none, "", none, false, "And then"},
    });
}

TEST(TextFormatterTest, BlankBeforeTheTranscriptWhereTheTextBeforeNeedsOne)
{
    // Either side can make the blank unnecessary: the last character before, or the first of the
    // transcript. A straight quote may open or close and counts as opening here. The emoji row
    // ends in a surrogate pair once it is UTF-16.
    expectFormats({
        {"after a word", "hello", none, "I said", none, false, " hello"},
        {"after a blank", "hello", none, "I said ", none, false, "hello"},
        {"after a tab", "hello", none, "I said\t", none, false, "hello"},
        {"comma after a word", ", then", none, "yes", none, false, ", then"},
        {"full stop after a word", ".", none, "yes", none, false, "."},
        {"closing parenthesis", ") done", none, "(see", none, false, ") done"},
        {"after an opening parenthesis", "maybe", none, "call (", none, false, "maybe"},
        {"after an at sign", "sam", none, "mail @", none, false, "sam"},
        {"after a hash", "tag", none, "#", none, false, "tag"},
        {"after a slash", "usr", none, "cd /", none, false, "usr"},
        {"after a hyphen", "known", none, "well-", none, false, "known"},
        {"after an em dash", "yes", none, "so\u2014", none, false, "yes"},
        {"after an opening curly quote", "hi", none, "\u201C", none, false, "hi"},
        {"after a straight quote", "hi", none, "say \"", none, false, "hi"},
        {"after a closing quote", "hi", none, "\u201D", none, false, " hi"},
        {"after an emoji", "hi", none, "\U0001F44D\U0001F3FD", none, false, " hi"},
        {"no text before", "hello", none, none, none, false, "hello"},
    });
}

TEST(TextFormatterTest, BlankAfterTheTranscriptBeforeALetterOrDigit)
{
    // The blank depends on the next character being a letter or digit, also outside ASCII, and on
    // how the transcript ends: "call (" and a final line break take none.
    expectFormats({
        {"before a letter", "hello", none, none, "world", false, "hello "},
        {"before a digit", "hello", none, none, "7 days", false, "hello "},
        {"before an accented letter", "hello", none, none, "\u00E9t\u00E9", false, "hello "},
        {"before a comma", "hello", none, none, ", world", false, "hello"},
        {"before a blank", "hello", none, none, " world", false, "hello"},
        {"nothing after", "hello", none, none, "", false, "hello"},
        {"after unknown", "hello", none, none, none, false, "hello"},
        {"transcript ends in an opening parenthesis", "call (", none, none, "x", false, "call ("},
        {"transcript ends in a line break", "hello new line", none, none, "x", true, "hello \n"},
        {"both sides", "and this", none, "that", "too", false, " and this "},
    });
}

} // namespace
} // namespace ravlo
