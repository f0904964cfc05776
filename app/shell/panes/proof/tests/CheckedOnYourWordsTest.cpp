/*
 * Checks how engine replies become the proof's data: the held-out check with its percentage and
 * sentence, the weekly series, and the way LearningProof applies both. The replies are built in
 * memory as JSON objects, so no engine runs. The first and fourth tests go through tables of named
 * cases, and the last one applies a run of replies to a single proof, where each step depends on
 * the state the earlier ones left.
 */
#include <shell/panes/proof/CheckedOnYourWords.h>
#include <shell/panes/proof/LearningProof.h>
#include <shell/panes/proof/WeeklySeries.h>

#include <gtest/gtest.h>

#include <limits>

namespace ravlo::shell {
namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// An "aes_status" reply with a complete held-out check.
Object statusReply(JSONValue modelAlone, JSONValue now, JSONValue words, std::optional<JSONValue> finishedAt = 1.7e9)
{
    // The values arrive as JSONValue rather than double so that a case can put text or null where
    // a number belongs.
    Object latest{
        {"result", Object{{"corrected_held_out", Object{{"model_alone", Object{{"wer", modelAlone}}},
                                                        {"after", Object{{"wer", now}, {"words", words}}}}}}}};
    // An empty optional leaves the key out altogether, which differs from a "finished_at" holding
    // an unusable value.
    if (finishedAt)
        latest.emplace("finished_at", *finishedAt);
    return Object{{"ok", true}, {"latest", latest}};
}

TEST(CheckedOnYourWords, ReadsTheLatestCheckAndItsReduction)
{
    struct Case {
        const char *name;
        Object reply;
        std::optional<std::int64_t> words; // nothing: no check at all
        std::optional<std::int64_t> percent;
    };
    // The rates are chosen around the limits of fewerPercent. With 99 words a halved rate still
    // gives nothing; 0.2 to 0.1992 is 0.4 %, which rounds to 0. The pair 1e-300 and -1e300
    // overflows to infinity, and 1.0 with -1e20 gives about 1e22, past the 64-bit limit of roughly
    // 9.2e18. In those cases the check itself is still read and just the percentage is missing; in
    // the later ones a required value is unusable, so there is no check.
    const Case cases[] = {
        {"99 words are too few", statusReply(0.5, 0.25, 99), 99, std::nullopt},
        {"100 words, exactly 12.5 % rounds up", statusReply(0.5, 0.4375, 100), 100, 13},
        {"0.4 % rounds to nothing", statusReply(0.2, 0.1992, 1000), 1000, std::nullopt},
        {"words truncated toward zero", statusReply(0.4, 0.3, 250.9), 250, 25},
        {"an equal rate is no reduction", statusReply(0.3, 0.3, 500), 500, std::nullopt},
        {"a worse rate is no reduction", statusReply(0.3, 0.35, 500), 500, std::nullopt},
        {"a perfect model alone", statusReply(0.0, 0.0, 500), 500, std::nullopt},
        {"a perfect adapted model", statusReply(0.25, 0.0, 500), 500, 100},
        {"an infinite percentage", statusReply(1e-300, -1e300, 500), 500, std::nullopt},
        {"a percentage past the 64-bit range", statusReply(1.0, -1e20, 500), 500, std::nullopt},
        {"words past the 64-bit range", statusReply(0.5, 0.25, 1e30), std::nullopt, std::nullopt},
        {"words just past the 64-bit range", statusReply(0.5, 0.25, 9223372036854775808.0), std::nullopt, std::nullopt},
        {"words as text", statusReply(0.5, 0.25, "500"), std::nullopt, std::nullopt},
        {"a rate as null", statusReply(nullptr, 0.25, 500), std::nullopt, std::nullopt},
        {"no latest", Object{{"ok", true}}, std::nullopt, std::nullopt},
        {"latest not an object", Object{{"latest", Array{}}}, std::nullopt, std::nullopt},
        {"no held-out result", Object{{"latest", Object{{"result", Object{}}}}}, std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<CheckedOnYourWords> checked = CheckedOnYourWords::fromReply(c.reply);
        // Must be an ASSERT: once it holds, a present check implies that c.words is present too,
        // and the dereferences below depend on that.
        ASSERT_EQ(checked.has_value(), c.words.has_value());
        if (!checked)
            continue;
        EXPECT_EQ(checked->words, *c.words);
        EXPECT_EQ(checked->fewerPercent(), c.percent);
        // Compares presence alone; the wording has a test of its own.
        EXPECT_EQ(checked->sentence(QLocale(QLocale::English)).has_value(), c.percent.has_value());
    }
}

TEST(CheckedOnYourWords, KeepsTheRatesAndTheFinishingTime)
{
    const auto checked = CheckedOnYourWords::fromReply(statusReply(0.2, 0.15, 1234, 1700000000.5));
    ASSERT_TRUE(checked);
    // The half second is exact in a double, so the date can be compared to the millisecond:
    // 1700000000.5 s is 1700000000500 ms.
    EXPECT_EQ(*checked, (CheckedOnYourWords{0.2, 0.15, 1234, QDateTime::fromMSecsSinceEpoch(1700000000500, Qt::UTC)}));

    // The finishing time is optional: without it the check is still complete and its reduction is
    // still (0.2 - 0.15) / 0.2 = 25 %.
    const auto undated = CheckedOnYourWords::fromReply(statusReply(0.2, 0.15, 1234, std::nullopt));
    ASSERT_TRUE(undated);
    EXPECT_FALSE(undated->finishedAt);
    EXPECT_EQ(undated->fewerPercent(), 25);

    // Text is not read as a number, and 1e300 seconds is far outside 64-bit milliseconds. Both
    // lose the date and keep the check.
    for (const JSONValue &odd : {JSONValue("1700000000"), JSONValue(1e300)}) {
        const auto check = CheckedOnYourWords::fromReply(statusReply(0.2, 0.15, 1234, odd));
        ASSERT_TRUE(check);
        EXPECT_FALSE(check->finishedAt);
    }
}

TEST(CheckedOnYourWords, SentenceGroupsTheWordsAsTheLocaleDoes)
{
    const CheckedOnYourWords checked{0.2, 0.15, 1234, std::nullopt};
    // The locale is passed explicitly so that the result does not depend on the machine's default.
    // It affects the grouping of the word count and leaves the English wording alone.
    EXPECT_EQ(checked.sentence(QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Checked on 1,234 of your own words: 25% fewer mistakes than the model alone."));
    EXPECT_EQ(checked.sentence(QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("Checked on 1.234 of your own words: 25% fewer mistakes than the model alone."));
}

TEST(WeeklySeries, ReadsOneElementPerWeek)
{
    struct Case {
        const char *name;
        Object reply;
        std::optional<WeeklySeries> weeks;
    };
    // An empty list and an absent one must stay distinct: the first is a series with no weeks,
    // which replaces the one held, the second is nothing, which leaves it in place. Elements of
    // the wrong kind, such as the bare 7, become gaps, so the series is as long as the list.
    const Case cases[] = {
        {"numbers, null and gaps",
         Object{{"weeks",
                 Array{Object{{"per_hundred", 4.2}}, Object{{"per_hundred", nullptr}}, Object{{"per_hundred", 2.5}}}}},
         WeeklySeries{4.2, std::nullopt, 2.5}},
        {"an empty object and a bare number",
         Object{{"weeks", Array{Object{{"per_hundred", 3.5}}, Object{}, JSONValue(7)}}},
         WeeklySeries{3.5, std::nullopt, std::nullopt}},
        {"a figure as text or a Boolean",
         Object{{"weeks", Array{Object{{"per_hundred", "3"}}, Object{{"per_hundred", true}}}}},
         WeeklySeries{std::nullopt, std::nullopt}},
        {"an empty list", Object{{"weeks", Array{}}}, WeeklySeries{}},
        {"no weeks", Object{{"ok", true}}, std::nullopt},
        {"weeks as an object", Object{{"weeks", Object{}}}, std::nullopt},
        {"weeks as null", Object{{"weeks", nullptr}}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWeeks(c.reply), c.weeks);
    }
    // Gaps at the start and in the middle both go, and the figures keep their order.
    EXPECT_EQ(shownWeeks({std::nullopt, 4.2, std::nullopt, 2.5}), (std::vector<double>{4.2, 2.5}));
}

TEST(LearningProof, AppliesRepliesAndKeepsStateOnFailures)
{
    using Reply = EngineRequests::Reply<Object>;
    // A reply that carries an error instead of a value; the same one serves for both kinds of
    // request.
    const Reply failed{RequestError::decoding(QStringLiteral("not JSON"))};
    LearningProof proof;
    proof.applyAccuracy(Reply{Object{{"weeks", Array{Object{{"per_hundred", 4.0}}, Object{{"per_hundred", 2.0}}}}}});
    proof.applyStatus(Reply{statusReply(0.5, 0.25, 400)});
    // A copy of the loaded state, against which the steps below are compared.
    const LearningProof loaded = proof;
    ASSERT_EQ(loaded.weeks, (WeeklySeries{4.0, 2.0}));
    ASSERT_TRUE(loaded.checked);

    proof.applyAccuracy(failed);
    proof.applyStatus(failed);
    // This request succeeded but its "weeks" is text, so the series must survive for a different
    // reason than after the failures above.
    proof.applyAccuracy(Reply{Object{{"ok", true}, {"weeks", "many"}}});
    EXPECT_EQ(proof, loaded);

    // An answer without a complete check clears the one shown before.
    proof.applyStatus(Reply{Object{{"ok", true}}});
    // Clearing the check must not touch the series, which comes from the other request.
    EXPECT_EQ(proof.weeks, loaded.weeks);
    EXPECT_FALSE(proof.checked);
}

} // namespace
} // namespace ravlo::shell
