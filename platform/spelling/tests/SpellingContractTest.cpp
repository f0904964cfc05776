/*
 * Holds every spelling backend to one table of verdicts, so that tests written against the fake
 * can rely on it judging as Hunspell does. The parameterised suite gets a factory from its
 * Backend, builds a new checker for each test and compares its answers word by word. The plain
 * tests after it cover what is particular to one class: a missing dictionary, the fake's scripting
 * and the choice made by createSpelling().
 */
#include "spelling/Spelling.h"
#include "spelling/fake/FakeSpelling.h"
#include "spelling/linux/HunspellSpelling.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace ravlo {
namespace {

// The words of the contract, listed for the fake as en_US lists them.
const QStringList kFakeWords = {
    QStringLiteral("hello"),  QStringLiteral("the"),   QStringLiteral("cat"),   QStringLiteral("receive"),
    QStringLiteral("well"),   QStringLiteral("known"), QStringLiteral("don't"), QStringLiteral("it's"),
    QStringLiteral("London"), QStringLiteral("NASA"),
};

using SpellingFactory = std::unique_ptr<Spelling> (*)();

// The backend a suite runs on. Printed by its dictionary's name, which ctest's test names show.
struct Backend {
    const char *dictionary;
    // A plain function pointer, so the checker is made inside SetUp() and not when the suites are
    // registered.
    SpellingFactory make;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Backend.
void PrintTo(const Backend &backend, std::ostream *out)
{
    *out << backend.dictionary;
}

std::unique_ptr<Spelling> makeFake()
{
    return std::make_unique<FakeSpelling>(kFakeWords);
}

std::unique_ptr<Spelling> makeHunspell()
{
    return std::make_unique<HunspellSpelling>();
}

struct WordCase {
    const char *word; // UTF-8
    bool correct;
};

class SpellingContract : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        spelling_ = GetParam().make();
        // The text after << is evaluated only when the assertion fails, and then loadProblem()
        // holds a value, so dereferencing it is sound. A failed load ends the test here, before
        // every word is reported as wrong.
        ASSERT_EQ(spelling_->loadProblem(), std::nullopt) << spelling_->loadProblem()->toStdString();
    }

    void expectVerdicts(const std::vector<WordCase> &cases)
    {
        for (const WordCase &c : cases) {
            // Names the word in a failure message, which would otherwise show only two booleans.
            // As the check below is an EXPECT, the remaining words are still judged.
            SCOPED_TRACE(c.word);
            EXPECT_EQ(spelling_->isCorrectWord(QString::fromUtf8(c.word)), c.correct);
        }
    }

    std::unique_ptr<Spelling> spelling_;
};

TEST_P(SpellingContract, KnowsWordsAndRejectsMisspellings)
{
    // The empty string is part of the contract: it is not a correct word.
    expectVerdicts({
        {"hello", true},
        {"the", true},
        {"cat", true},
        {"receive", true},
        {"teh", false},
        {"recieve", false},
        {"helo", false},
        {"", false},
    });
}

TEST_P(SpellingContract, JudgesCapitalsAsADictionaryDoes)
{
    expectVerdicts({
        {"Hello", true},   // sentence start
        {"HELLO", true},   // in capitals
        {"hElLo", false},  // mixed case is not a form of the word
        {"London", true},  // a name as listed
        {"LONDON", true},  // a name in capitals
        {"london", false}, // a name in lower case
        {"NASA", true},    // an acronym as listed
        {"nasa", false},   // an acronym in lower case
    });
}

TEST_P(SpellingContract, TakesBothApostrophes)
{
    // "dont" shows that an apostrophe may not be left out, and "ravi's" that a possessive ending
    // does not make an unknown word correct.
    expectVerdicts({
        {"don't", true},
        {"don\u2019t", true}, // the typographic apostrophe
        {"it's", true},
        {"It\u2019s", true},
        {"dont", false},
        {"ravi's", false},
    });
}

TEST_P(SpellingContract, JudgesHyphenatedWordsByTheirParts)
{
    // The fake's list has "well" and "known" but not "well-known", so the first case passes only
    // through the parts. One bad part, "knwn", is enough to reject the whole.
    expectVerdicts({
        {"well-known", true},
        {"well-knwn", false},
    });
}

INSTANTIATE_TEST_SUITE_P(Fake, SpellingContract, ::testing::Values(Backend{"en_US", &makeFake}));
INSTANTIATE_TEST_SUITE_P(Hunspell, SpellingContract, ::testing::Values(Backend{"en_US", &makeHunspell}));

TEST(HunspellSpellingTest, MissingDictionaryIsAProblemAndJudgesNothingCorrect)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder is new and empty, so this path names no file. The word list is checked before the
    // affix file, so the expected text holds whether or not the system has its own dictionary.
    const QString dictionary = dir.filePath(QStringLiteral("en_US.dic"));
    HunspellSpelling spelling(QString::fromLatin1(HunspellSpelling::kAffixFile), dictionary);

    EXPECT_EQ(spelling.loadProblem(), QStringLiteral("the English dictionary %1 is missing").arg(dictionary));
    EXPECT_FALSE(spelling.isCorrectWord(QStringLiteral("hello")));
}

TEST(FakeSpellingTest, CountsQuestionsAndFailsWhenToldTo)
{
    FakeSpelling spelling({QStringLiteral("hello")});
    EXPECT_TRUE(spelling.isCorrectWord(QStringLiteral("hello")));
    spelling.setLoadProblem(QStringLiteral("no dictionary"));
    EXPECT_FALSE(spelling.isCorrectWord(QStringLiteral("hello")));
    // The question asked while the dictionary was unloadable is recorded too, and a repeated word
    // is kept twice.
    EXPECT_EQ(spelling.questions(), QStringList({QStringLiteral("hello"), QStringLiteral("hello")}));
}

TEST(CreateSpellingTest, ChoosesTheFakeWhenAsked)
{
    qputenv("RAVLO_SPELLING_BACKEND", "fake");
    const auto fake = createSpelling();
    // Unset before the second call, so that it sees the default choice and later tests do not
    // inherit the fake.
    qunsetenv("RAVLO_SPELLING_BACKEND");
    const auto real = createSpelling();

    EXPECT_NE(dynamic_cast<FakeSpelling *>(fake.get()), nullptr);
    EXPECT_NE(dynamic_cast<HunspellSpelling *>(real.get()), nullptr);
}

} // namespace
} // namespace ravlo
