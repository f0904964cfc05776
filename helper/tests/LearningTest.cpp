// Corrections into heard -> meant pairs, and the learning rule over the store.

#include "Database.h"
#include "EditPairs.h"
#include "Learner.h"
#include "ManualClock.h"
#include "RequestError.h"
#include "Schema.h"
#include "TempFolder.h"
#include "TermTable.h"

#include <gtest/gtest.h>

namespace ravlo::helper {
namespace {

using testing::ManualClock;
using testing::TempFolder;

// The first half turns two texts into pairs and compares them as one readable line. The second
// half drives a Learner over a real store in a temporary folder: recordEdit takes a dictation's
// id, both texts and a map of which words are English, and its outcome says which pairs became
// terms and which were only noted as candidates. The tests then read the same store through
// TermTable, so they check what was written as well as what was returned. The dictation id matters
// throughout, because a correction counts once for each dictation.
std::string describe(const std::vector<EditPair> &pairs)
{
    std::string text;
    for (const EditPair &p : pairs) {
        // The separator goes before every pair but the first, so an empty list gives an empty
        // string, which the cases without a correction expect.
        if (!text.empty())
            text += " | ";
        text += p.heardKey + " -> " + p.meant + (p.capitals ? " (capitals)" : "") + " [";
        for (std::size_t i = 0; i < p.context.size(); ++i)
            text += (i ? "," : "") + p.context[i];
        text += "]";
    }
    return text;
}

TEST(EditPairsTest, FindsTheCorrectionsBetweenTwoTexts)
{
    struct Case {
        std::string before, after, pairs;
    };
    // The brackets hold the keys of the neighbouring words in the old text, at most one on each
    // side: "Hello," gives "hello", and a word at the edge has one neighbour. Equal runs pair word
    // by word, as "new york" does, while "ice cream" against "icecream" stays one pair. No pair
    // comes from an inserted word, a capital that merely starts a sentence, a capital taken away,
    // or a rewrite as wide as five words into six.
    const std::vector<Case> cases = {
        {"I met jon today.", "I met John today.", "jon -> John [met,today]"},
        {"teh cat", "the cat", "teh -> the [cat]"},
        {"Hello, jon.", "Hello, John.", "jon -> John [hello]"},
        {"call me at nine", "call me at nine", ""},
        {"send it to new york", "send it to New York",
         "new -> New (capitals) [to,york] | york -> York (capitals) [new]"},
        {"the iphone is here", "the iPhone is here", "iphone -> iPhone (capitals) [the,is]"},
        {"hello there", "Hello there", ""},
        {"Fine. so it goes", "Fine. So it goes", ""},
        {"John went", "john went", ""},
        {"I like ice cream", "I like icecream", "ice cream -> icecream [like]"},
        {"I like it", "I really like it", ""},
        {"a b c d e f", "a v w x y z q", ""},
        {"one two", "one 2", "two -> 2 [one]"},
        {"", "something new", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before + " => " + c.after);
        EXPECT_EQ(describe(EditPairs::between(c.before, c.after)), c.pairs);
    }
}

class LearnerTest : public ::testing::Test {
protected:
    // The members are built in the order of their declaration, each from those above it. The
    // tables are prepared in the body, after TermTable and Learner exist but before a test calls
    // them.
    LearnerTest() : db_((folder_.path() / "store.sqlite3").string()), terms_(db_), learner_(terms_, clock_)
    {
        Schema::prepare(db_);
    }

    // Looks up by key, as the learner stores terms, so "Ravo" and "ravo" find the same one.
    std::optional<Term> termFor(const std::string &heard) { return terms_.find(Learner::keyOf(heard)); }

    TempFolder folder_;
    ManualClock clock_;
    Database db_;
    TermTable terms_;
    Learner learner_;
};

using Pairs = std::vector<Learner::Pair>;

TEST_F(LearnerTest, LearnsANameAtOnceWhenTheHeardWordIsNotEnglish)
{
    // The heard word decides: "jon" is not English, so the pair is learned at once even though
    // "john" is marked as English.
    const auto outcome =
        learner_.recordEdit("u1", "I met jon today.", "I met John today.", {{"jon", false}, {"john", true}});
    EXPECT_EQ(outcome.learned, (Pairs{{"jon", "John"}}));
    EXPECT_TRUE(outcome.noted.empty());
    const auto term = termFor("jon");
    ASSERT_TRUE(term);
    EXPECT_EQ(term->meant, "John");
    EXPECT_EQ(term->reason, "not an English word");
    EXPECT_FALSE(term->gated);
    EXPECT_FALSE(term->pinned);
    EXPECT_EQ(term->count, 1);
    // The neighbours are stored although the term is not gated.
    EXPECT_EQ(term->context, (std::vector<std::string>{"met", "today"}));

    // The same correction reported again for the same dictation teaches nothing new.
    const auto again = learner_.recordEdit("u1", "I met jon today.", "I met John today.", {{"jon", false}});
    EXPECT_TRUE(again.learned.empty());
    EXPECT_TRUE(again.noted.empty());
    EXPECT_EQ(termFor("jon")->count, 1);
}

TEST_F(LearnerTest, NotesAnEverydayWordAndLearnsItGatedTheSecondTime)
{
    // Both words are English, so a single correction may be a matter of this one sentence; it is
    // noted and no term is made.
    const std::map<std::string, bool> english{{"their", true}, {"there", true}};
    const auto first = learner_.recordEdit("u1", "we meet their", "we meet there", english);
    EXPECT_TRUE(first.learned.empty());
    EXPECT_EQ(first.noted, (Pairs{{"their", "there"}}));
    ASSERT_EQ(terms_.candidates(1).size(), 1u);
    EXPECT_EQ(terms_.candidates(1)[0].count, 1);
    EXPECT_EQ(terms_.candidates(1)[0].reason, "corrected once");
    EXPECT_EQ(terms_.candidates(1)[0].context, (std::vector<std::string>{"meet"}));
    // The argument is the least count a candidate must have: one correction passes 1 but not 2.
    EXPECT_TRUE(terms_.candidates(2).empty());

    // A later report of the same dictation does not count twice.
    EXPECT_TRUE(learner_.recordEdit("u1", "we meet their", "we meet there", english).noted.empty());
    EXPECT_FALSE(termFor("their"));

    clock_.advance(3600);
    // A second dictation brings the count to two and turns the note into a term. It is gated,
    // meaning it applies beside known neighbours, and its context joins both corrections: "it"
    // from this one, "meet" from the first.
    const auto second = learner_.recordEdit("u2", "their it is", "there it is", english);
    EXPECT_EQ(second.learned, (Pairs{{"their", "there"}}));
    const auto term = termFor("their");
    ASSERT_TRUE(term);
    EXPECT_TRUE(term->gated);
    EXPECT_EQ(term->reason, "corrected twice");
    EXPECT_EQ(term->count, 2);
    EXPECT_EQ(term->context, (std::vector<std::string>{"it", "meet"}));
    EXPECT_TRUE(terms_.candidates(1).empty());
}

TEST_F(LearnerTest, ALaterReportReplacesWhatTheDictationNoted)
{
    // With an empty map nothing is known to be un-English, so the pairs are noted and not learned.
    // The second report for "u1" drops big -> bag and leaves cat -> hat alone.
    learner_.recordEdit("u1", "a big cat", "a bag cat", {});
    learner_.recordEdit("u1", "a big cat", "a big hat", {});
    const auto candidates = terms_.candidates(1);
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].heard, "cat");
    EXPECT_EQ(candidates[0].meant, "hat");
}

TEST_F(LearnerTest, ATermChangedBackStopsApplyingUntilCorrectedAgain)
{
    learner_.recordEdit("u1", "I met jon", "I met John", {{"jon", false}});
    // The exact reverse of a learned pair is not taken as a new pair jon <- John. It marks the
    // existing term instead.
    const auto back = learner_.recordEdit("u2", "I met John", "I met jon", {{"jon", false}});
    EXPECT_TRUE(back.learned.empty());
    EXPECT_TRUE(back.noted.empty());
    ASSERT_TRUE(termFor("jon"));
    // `live` has an unset state besides its values: false means the user changed the term back,
    // and unset leaves it free to apply. The term itself stays in the table.
    EXPECT_EQ(termFor("jon")->live, std::optional<bool>(false));
    EXPECT_FALSE(termFor("jon")->applies());
    EXPECT_TRUE(terms_.candidates(1).empty());

    learner_.recordEdit("u3", "say hi to jon", "say hi to John", {{"jon", false}});
    EXPECT_FALSE(termFor("jon")->live.has_value());
    EXPECT_TRUE(termFor("jon")->applies());
    // The two corrections towards "John" count; the one that changed it back does not.
    EXPECT_EQ(termFor("jon")->count, 2);
}

TEST_F(LearnerTest, ForgettingADictationDropsWhatItNoted)
{
    learner_.recordEdit("u1", "we meet their", "we meet there", {});
    learner_.forgetUtterance("u1");
    EXPECT_TRUE(terms_.candidates(1).empty());
}

TEST_F(LearnerTest, AddedTermsArePinnedAndRemovedByTheirHeardWords)
{
    // Noted first, so that the added term has an earlier correction to take over.
    learner_.recordEdit("u1", "ask ravo", "ask Ravlo", {});
    learner_.addTerm("Ravo", "Ravlo");
    const auto term = termFor("ravo");
    ASSERT_TRUE(term);
    // The heard words keep the spelling they were added with, although the lookup goes by key.
    EXPECT_EQ(term->heard, "Ravo");
    EXPECT_TRUE(term->pinned);
    EXPECT_EQ(term->reason, "added by you");
    EXPECT_EQ(term->count, 1); // the noted correction counts
    EXPECT_TRUE(terms_.candidates(1).empty());

    EXPECT_TRUE(learner_.setTermEnabled("RAVO", false));
    EXPECT_FALSE(termFor("ravo")->enabled);
    EXPECT_TRUE(learner_.removeTerm("ravo"));
    EXPECT_FALSE(termFor("ravo"));
    // Had the note stayed behind, the pair would be offered as a candidate again after its
    // removal.
    EXPECT_TRUE(terms_.candidates(1).empty()) << "the corrections that taught it are forgotten too";
    // A term that is not there gives false, not an error. "..." does throw, since it holds no word
    // to make a key from.
    EXPECT_FALSE(learner_.removeTerm("ravo"));
    EXPECT_FALSE(learner_.setTermEnabled("ravo", true));
    EXPECT_THROW(learner_.addTerm("...", "x"), RequestError);
}

TEST_F(LearnerTest, TermsAndNotesSurviveReopeningTheStore)
{
    learner_.recordEdit("u1", "I met jon", "I met John", {{"jon", false}});
    learner_.recordEdit("u2", "we meet their", "we meet there", {});
    // A second connection to the same file, while the first is still open, sees only what was
    // really written. Preparing the schema again must leave the rows in place.
    Database reopened((folder_.path() / "store.sqlite3").string());
    Schema::prepare(reopened);
    TermTable terms(reopened);
    ASSERT_EQ(terms.all().size(), 1u);
    EXPECT_EQ(terms.all()[0].meant, "John");
    ASSERT_EQ(terms.candidates(1).size(), 1u);
    EXPECT_EQ(terms.candidates(1)[0].meant, "there");
}

} // namespace
} // namespace ravlo::helper
