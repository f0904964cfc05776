#include "typing/corrections/SpellingVerdicts.h"

#include "base/tests/LogCapture.h"
#include "spelling/fake/FakeSpelling.h"
#include "spelling/linux/HunspellSpelling.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace ravlo {
namespace {

using Verdicts = QMap<QString, bool>;

// The fake knows what en_US knows of the words below.
const QStringList kFakeWords = {QStringLiteral("the"),   QStringLiteral("cat"),  QStringLiteral("sat"),
                                QStringLiteral("he"),    QStringLiteral("she"),  QStringLiteral("said"),
                                QStringLiteral("hello"), QStringLiteral("well"), QStringLiteral("known"),
                                QStringLiteral("tag"),   QStringLiteral("don't")};

using SpellingFactory = std::unique_ptr<Spelling> (*)();

// The backend a suite runs on. Printed by its dictionary's name, which ctest's test names show.
struct Backend {
    const char *dictionary;
    SpellingFactory make;
};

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

class SpellingVerdictsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override
    {
        spelling_ = GetParam().make();
        ASSERT_EQ(spelling_->loadProblem(), std::nullopt);
    }

    std::unique_ptr<Spelling> spelling_;
};

TEST_P(SpellingVerdictsTest, JudgesTheWordsFoundInOnlyOneText)
{
    struct Case {
        const char *name;
        QString before;
        QString after;
        Verdicts verdicts;
    };
    const std::vector<Case> cases = {
        {"identical texts", "the cat sat", "the cat sat", {}},
        {"a misspelling corrected", "teh cat", "the cat", {{"teh", false}, {"the", true}}},
        {"a change of case only", "The cat", "the cat", {{"the", true}}},
        {"punctuation and quotes around words",
         "\u201CHello,\u201D he said.",
         "\u201CHello,\u201D she said!",
         {{"he", true}, {"she", true}}},
        {"symbols around words", "#tag", "$5", {{"tag", true}}},
        {"possessive with a typographic apostrophe", "Ravi\u2019s", "", {{"ravi's", false}, {"ravi", false}}},
        {"typographic apostrophe inside a word", "", "Don\u2019t", {{"don't", true}}},
        {"hyphenated word and its parts", "", "well-known", {{"well-known", true}, {"well", true}, {"known", true}}},
        {"numbers and punctuation alone are not judged", "2024", "!!! \u2026", {}},
        {"letters with digits are judged", "", "mp3 2024", {{"mp3", false}}},
        {"a word of 70 letters is ignored", "", QString(70, QLatin1Char('a')), {}},
        {"a word of 64 letters is judged", "", QString(64, QLatin1Char('a')), {{QString(64, QLatin1Char('a')), false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SpellingVerdicts::forCorrection(c.before, c.after, *spelling_), c.verdicts);
    }
}

INSTANTIATE_TEST_SUITE_P(Fake, SpellingVerdictsTest, ::testing::Values(Backend{"en_US", &makeFake}));
INSTANTIATE_TEST_SUITE_P(Hunspell, SpellingVerdictsTest, ::testing::Values(Backend{"en_US", &makeHunspell}));

TEST(SpellingVerdictsLimitsTest, JudgesOnlyTheFirstTwoHundredCandidates)
{
    QStringList words;
    for (int i = 249; i >= 0; --i)
        words.append(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')));
    FakeSpelling spelling({QStringLiteral("w000")});

    const Verdicts verdicts = SpellingVerdicts::forCorrection(QString(), words.join(QLatin1Char(' ')), spelling);

    QStringList expected;
    for (int i = 0; i < 200; ++i)
        expected.append(QStringLiteral("w%1").arg(i, 3, 10, QLatin1Char('0')));
    EXPECT_EQ(spelling.questions(), expected);
    EXPECT_EQ(verdicts.keys(), expected);
    EXPECT_TRUE(verdicts.value(QStringLiteral("w000")));
    EXPECT_FALSE(verdicts.value(QStringLiteral("w199")));
}

TEST(SpellingVerdictsLimitsTest, AsksNothingWhenNothingChanged)
{
    FakeSpelling spelling(kFakeWords);

    EXPECT_EQ(SpellingVerdicts::forCorrection(QStringLiteral("the cat"), QStringLiteral("cat  the\n"), spelling),
              Verdicts());
    EXPECT_TRUE(spelling.questions().isEmpty());
}

// Without a dictionary every word would read as misspelled: no verdicts are better than
// wrong ones, and the reason is logged.
TEST(SpellingVerdictsLimitsTest, GivesNoVerdictsWithoutADictionary)
{
    FakeSpelling spelling(kFakeWords);
    spelling.setLoadProblem(QStringLiteral("the English dictionary /x/en_US.dic is missing"));
    testing::LogCapture log;

    EXPECT_EQ(SpellingVerdicts::forCorrection(QStringLiteral("teh cat"), QStringLiteral("the cat"), spelling),
              Verdicts());
    EXPECT_TRUE(spelling.questions().isEmpty());
    EXPECT_EQ(log.texts(QtWarningMsg, "injection"),
              std::vector<std::string>{
                  "no spelling verdicts for the correction: the English dictionary /x/en_US.dic is missing"});
}

} // namespace
} // namespace ravlo
