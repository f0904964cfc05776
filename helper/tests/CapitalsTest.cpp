// The English dictionary's capitals in the text rules: names, days, months and acronyms, the
// words that stay lower case, the user's terms, a missing dictionary, and the settled part of
// a text in progress.

#include "Capitals.h"
#include "TextPipeline.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace ravlo::helper {
namespace {

// Debian's en_US dictionary, loaded once for the whole test program as the engine loads it once.
const Capitals &english()
{
    static const Capitals capitals(Capitals::installedDictionary());
    return capitals;
}

Term term(std::string heard, std::string meant)
{
    Term t;
    t.heard = std::move(heard);
    t.meant = std::move(meant);
    return t;
}

TextRequest request(const std::string &text, bool finished)
{
    TextRequest r;
    r.text = text;
    r.finished = finished;
    return r;
}

TEST(CapitalsTest, TheDictionaryIsInstalled)
{
    ASSERT_TRUE(english().loaded()) << Capitals::installedDictionary() << " (hunspell-en-us, scripts/setup)";
}

TEST(CapitalsTest, WritesNamesDaysAndMonthsAsTheDictionaryDoes)
{
    struct Case {
        std::string said;
        std::string written;
    };
    const std::vector<Case> cases = {
        {"please remind margaret to call me on thursday the fourteenth of march",
         "Please remind Margaret to call me on Thursday the fourteenth of March."},
        {"we fly to paris in january", "We fly to Paris in January."},
        // "march", "may", "august", "bill", "will" and "mark" are English words: only a date
        // makes a month of them.
        {"the march was long and you may go", "The march was long and you may go."},
        {"i will ask bill and mark", "I will ask bill and mark."},
        {"an august man", "An august man."},
        {"see you on may the fourth", "See you on May the fourth."},
        {"it opens march twenty first", "It opens March twenty first."},
        {"by the third of august", "By the third of August."},
        {"due march 14", "Due March 14."},
        {"you may first ask", "You may first ask."},
        {"we march twenty miles", "We march twenty miles."},
        {"it may, the fourth said", "It may, the fourth said."},
        // Affixed forms, and the entry's own capitals.
        {"i work thursdays at margaret's shop", "I work Thursdays at Margaret's shop."},
        {"my old ipod from mcdonald's and nasa's tv", "My old iPod from McDonald's and NASA's TV."},
        {"ok i drove an rv", "OK I drove an RV."},
        // At a sentence's start the first capital counts as none.
        {"nasa called. mondays are long", "NASA called. Mondays are long."},
        {"margaret's car is red", "Margaret's car is red."},
        // Numbers and addresses keep their tidying.
        {"you may call five five five one two three four on monday", "You may call 555-1234 on Monday."},
        {"i live at 1902 palisade avenue in boston", "I live at 1902 Palisade Avenue in Boston."},
        // Words that already hold capitals stay as they are.
        {"ask MARGARET on Thursday", "Ask MARGARET on Thursday."},
    };
    const TextPipeline pipeline({}, &english());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(pipeline.process(request(c.said, true)).text, c.written);
    }
}

TEST(CapitalsTest, LeavesTheUsersTermsAsTheyWriteThem)
{
    struct Case {
        std::string said;
        std::string written;
    };
    // Without the terms the dictionary would write "MacDonald", "NASA" and "Thursday".
    const TextPipeline pipeline({term("mack donald", "macdonald"), term("nassa", "Nasa"), term("fursday", "thursday")},
                                &english());
    const std::vector<Case> cases = {
        {"ask mack donald at nassa", "Ask macdonald at Nasa."},
        {"see you fursday", "See you thursday."},
        {"nassa first", "Nasa first."},
        // A word the user spells as a term writes it keeps that spelling wherever it comes from.
        {"see you thursday", "See you thursday."},
        // Other words still get the dictionary's capitals.
        {"ask margaret at nassa", "Ask Margaret at Nasa."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.said);
        EXPECT_EQ(pipeline.process(request(c.said, true)).text, c.written);
    }
    // With the dictionary of terms off, no term writes a word, so none is spared.
    TextRequest noTerms = request("see you thursday", true);
    noTerms.dictionary = false;
    EXPECT_EQ(pipeline.process(noTerms).text, "See you Thursday.");
}

TEST(CapitalsTest, WithoutTheDictionaryTheRulesAreAsWithout)
{
    ::testing::internal::CaptureStderr();
    const Capitals missing("/nonexistent/en_US");
    EXPECT_FALSE(missing.loaded());
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WARNING the English dictionary /nonexistent/en_US.aff is missing"), std::string::npos) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    const TextPipeline withMissing({}, &missing);
    const TextPipeline without({}, nullptr);
    for (const std::string said : {"please remind margaret on thursday the fourteenth of march", "see you may the",
                                   "i am at nasa", "call five five five one two three four"}) {
        SCOPED_TRACE(said);
        for (const bool finished : {false, true}) {
            EXPECT_EQ(withMissing.process(request(said, finished)).text, without.process(request(said, finished)).text);
            EXPECT_EQ(withMissing.settled(request(said, finished)), without.settled(request(said, finished)));
        }
    }
    EXPECT_EQ(withMissing.process(request("remind margaret on thursday", true)).text, "Remind margaret on thursday.");
    EXPECT_FALSE(missing.spellingOf("margaret"));
}

TEST(CapitalsTest, AnswersOnlyLowerCaseWords)
{
    EXPECT_EQ(english().spellingOf("thursday"), "Thursday");
    EXPECT_EQ(english().spellingOf("o'neill's"), "O'Neill's");
    EXPECT_EQ(english().spellingOf("iphone"), "iPhone");
    const std::string endless = "nasa" + std::string(200000, 'a');
    for (const std::string word :
         {"march", "i", "xyzzy", "555-1234", "twenty-first", "mcdonald2", "", endless.c_str()}) {
        SCOPED_TRACE(word.substr(0, 20));
        EXPECT_FALSE(english().spellingOf(word));
    }
}

// The settled part of each beginning of a dictation must be a beginning of every later text of
// it, finished or not: a capital that a later word can still give (the month before its day)
// is never counted as settled.
TEST(CapitalsTest, SettledHoldsBackOnlyAMonthADayMayStillFollow)
{
    const TextPipeline pipeline({}, &english());
    struct Case {
        std::string text;
        std::string settled;
    };
    const std::vector<Case> cases = {
        {"remind margaret on thursday", "Remind Margaret on Thursday"},
        {"by the fourteenth of march", "By the fourteenth of March"},
        {"see you on may", "See you on"},
        {"see you on may the", "See you on"},
        {"see you on may the fourth", "See you on May the fourth"},
        {"we march twenty", "We"},
        {"due august 1 2", "Due"},
        {"you may call", "You may call"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pipeline.settled(request(c.text, false)), c.settled);
    }

    for (const std::string said :
         {"please remind margaret on thursday the fourteenth of march", "see you on may the fourth at nasa",
          "we march twenty miles in august", "we march twenty first", "due august 1 2 3 4 5 6 7 now",
          "you may the best win", "i may first ask mcdonald's on may 4"}) {
        SCOPED_TRACE(said);
        const std::vector<std::string> words = Words::split(said);
        std::vector<std::string> later;
        for (std::size_t k = 1; k <= words.size(); ++k) {
            later.push_back(pipeline.process(request(Words::join({words.begin(), words.begin() + k}), false)).text);
        }
        later.push_back(pipeline.process(request(said, true)).text);
        for (std::size_t k = 1; k <= words.size(); ++k) {
            const std::string settled =
                pipeline.settled(request(Words::join({words.begin(), words.begin() + k}), false));
            for (std::size_t m = k - 1; m < later.size(); ++m)
                EXPECT_EQ(later[m].rfind(settled, 0), 0u)
                    << "settled \"" << settled << "\" after " << k << " words, later \"" << later[m] << "\"";
        }
    }
}

} // namespace
} // namespace ravlo::helper
