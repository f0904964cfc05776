// The learning figures: word alignment, the weekly fix rate and kept share, the held-out check.

#include "AccuracyReport.h"
#include "HeldOutCheck.h"
#include "ManualClock.h"
#include "WordAlignment.h"
#include "Words.h"

#include <gtest/gtest.h>

namespace ravlo::helper {
namespace {

TEST(WordAlignmentTest, CountsSubstitutionsDeletionsAndInsertions)
{
    // The expected substitutions, deletions and insertions, in that order.
    struct Case {
        std::string reference, hypothesis;
        std::size_t s, d, i;
    };
    // A deletion is a reference word that the hypothesis lacks, an insertion the reverse. In the
    // last case dropping "the" and adding "on" costs 2, while pairing the words by position would
    // cost 3, so the cheaper alignment is expected.
    const std::vector<Case> cases = {
        {"a b c", "a b c", 0, 0, 0}, {"a b c d e", "a x c d", 1, 1, 0},
        {"a b", "a b c d", 0, 0, 2}, {"", "a b", 0, 0, 2},
        {"a b", "", 0, 2, 0},        {"the cat sat", "cat sat on", 0, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reference + " / " + c.hypothesis);
        const auto errors = WordAlignment::errors(Words::split(c.reference), Words::split(c.hypothesis));
        EXPECT_EQ(errors.substitutions, c.s);
        EXPECT_EQ(errors.deletions, c.d);
        EXPECT_EQ(errors.insertions, c.i);
    }
}

TEST(WordAlignmentTest, SplitsIntoSameAndChangedStretches)
{
    // Each stretch is written as a mark and four positions, begin and end in a and then in b, with
    // the end excluded. "~1313" is b c against x y; "~4445" is empty in a and holds the added e of
    // b.
    const auto hunks = WordAlignment::hunks(Words::split("a b c d"), Words::split("a x y d e"));
    std::string text;
    for (const auto &h : hunks)
        text += (h.same ? "=" : "~") + std::to_string(h.aBegin) + std::to_string(h.aEnd) + std::to_string(h.bBegin) +
                std::to_string(h.bEnd) + " ";
    EXPECT_EQ(text, "=0101 ~1313 =3434 ~4445 ");
}

// Builds a dictation made age seconds before the clock's start, with the text as returned and as
// it stands now. The id and the raw text stay unset; a test that needs them fills them in.
Utterance dictation(double age, std::string returned, std::string now, bool edited)
{
    Utterance u;
    u.createdAt = testing::ManualClock::kWallStart - age;
    u.finalText = std::move(returned);
    u.text = std::move(now);
    u.edited = edited;
    return u;
}

TEST(AccuracyReportTest, CountsChangedWordsPerWeekAndOverall)
{
    constexpr double day = 24 * 3600;
    const std::vector<Utterance> utterances = {
        dictation(15 * day, "hello world", "hello world", false),
        dictation(2 * day, "a b c d e", "a x c d more", true),
        dictation(1 * day, "one two three four", "one two three four", false),
    };
    const nlohmann::json report = AccuracyReport::compute(utterances, testing::ManualClock::kWallStart);
    ASSERT_EQ(report["weeks"].size(), 3u);
    EXPECT_DOUBLE_EQ(report["weeks"][0]["per_hundred"].get<double>(), 0.0);
    // Weeks run from oldest to newest, and the one between the dictations of 15 and 2 days ago has
    // no words. It stays in the list as null, because 0 would claim a week without changes.
    EXPECT_TRUE(report["weeks"][1]["per_hundred"].is_null());
    // b became x and e became more: 2 changes in the 5 + 4 words of that week. Overall the words
    // are 2 + 5 + 4 = 11.
    EXPECT_DOUBLE_EQ(report["weeks"][2]["per_hundred"].get<double>(), 100.0 * 2 / 9);
    EXPECT_EQ(report["words"], 11);
    EXPECT_EQ(report["changed_words"], 2);
    EXPECT_DOUBLE_EQ(report["kept_percent"].get<double>(), 100.0 * 9 / 11);
    EXPECT_EQ(report["dictations"], 3);
    EXPECT_EQ(report["corrected_dictations"], 1);
    EXPECT_EQ(report["enough_data"], false);

    // With no dictations there are no words to divide by, and the share is given as 0.
    const nlohmann::json empty = AccuracyReport::compute({}, testing::ManualClock::kWallStart);
    EXPECT_TRUE(empty["weeks"].empty());
    EXPECT_EQ(empty["kept_percent"], 0.0);
}

TEST(AccuracyReportTest, KeepsAtMostTwelveWeeksButCountsEverything)
{
    std::vector<Utterance> utterances;
    // One dictation of 5 words a week for 20 weeks; the extra minute keeps each off the exact edge
    // of its week. The list stops at 12, the total is still 100.
    for (int week = 0; week < 20; ++week)
        utterances.push_back(dictation(week * 7 * 24 * 3600.0 + 60, "w w w w w", "w w w w w", false));
    const nlohmann::json report = AccuracyReport::compute(utterances, testing::ManualClock::kWallStart);
    EXPECT_EQ(report["weeks"].size(), 12u);
    EXPECT_EQ(report["words"], 100);
    EXPECT_EQ(report["enough_data"], true);
}

TEST(HeldOutCheckTest, JudgesEachDictationWithoutWhatItTaught)
{
    Utterance u = dictation(0, "I met jon today.", "I met John today.", true);
    u.id = "u1";
    u.rawText = "i met jon today";
    Term jon;
    jon.heard = "jon";
    jon.meant = "John";

    struct Case {
        std::int64_t support;
        bool pinned;
        double after;
    };
    // One wrong word in four gives 0.25. The term mends it when another dictation supports it or
    // when it is pinned; with neither, the dictation would be judged by what it taught itself, so
    // the error stays.
    const std::vector<Case> cases = {{0, false, 0.25}, {1, false, 0.0}, {0, true, 0.0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.support);
        jon.pinned = c.pinned;
        // The callback stands in for the count of support, and 99.0 is the time that must come
        // back as finished_at.
        const auto latest = HeldOutCheck::run(
            {u}, {jon}, [&](const std::string &, const std::string &, const std::string &) { return c.support; }, 99.0);
        ASSERT_TRUE(latest);
        const auto &check = (*latest)["result"]["corrected_held_out"];
        EXPECT_DOUBLE_EQ(check["model_alone"]["wer"].get<double>(), 0.25);
        EXPECT_DOUBLE_EQ(check["after"]["wer"].get<double>(), c.after);
        EXPECT_EQ(check["after"]["words"], 4);
        EXPECT_EQ((*latest)["finished_at"], 99.0);
    }
    // Without the raw text there is nothing to run the terms on, so no result is returned.
    u.rawText.clear();
    EXPECT_FALSE(HeldOutCheck::run(
        {u}, {jon}, [](auto &, auto &, auto &) { return 0; }, 0));
}

} // namespace
} // namespace ravlo::helper
