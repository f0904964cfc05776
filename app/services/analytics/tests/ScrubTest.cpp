/*
 * Runs Allowed::scrub over property maps and compares what comes back with the expected entries.
 * The first test walks a table of input and output maps, the second looks at the case each value
 * is held in, and the third calls scrub from eight threads on one shared map. Results are compared
 * as whole maps, so an entry that is wrongly kept fails a test just as one that is wrongly dropped
 * does.
 */
#include "services/analytics/Allowed.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ravlo::analytics {
namespace {

// One row of the table. `kept` is the complete expected result, not a sample of it, so an empty
// `kept` means that every given entry must go.
struct ScrubCase {
    std::string what;
    TelemetryProperties given;
    TelemetryProperties kept;
};

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// "key=value" entries, texts in quotes, for a readable failure.
std::string described(const TelemetryProperties &properties)
{
    std::string text;
    for (const auto &[key, value] : properties) {
        text += key.toStdString() + '=';
        // The value's case is asked for first, because std::get throws when the variant holds
        // another one; only text is left for the last branch. std::to_string writes six decimals,
        // so count with 3.0 reads count=3.000000.
        if (const double *number = std::get_if<double>(&value))
            text += std::to_string(*number);
        else if (const bool *flag = std::get_if<bool>(&value))
            text += *flag ? "true" : "false";
        else
            text += '"' + std::get<QString>(value).toStdString() + '"';
        // Ends each entry, the last one too, so the words that a failure message puts after the
        // list need no space of their own.
        text += ' ';
    }
    return text;
}

std::vector<ScrubCase> scrubCases()
{
    return {
        {"an empty map stays empty", {}, {}},
        {"a trigger preset's text passes", {{text("trigger"), text("fn_hold")}}, {{text("trigger"), text("fn_hold")}}},
        {"a custom combination's text is removed with its key",
         {{text("trigger"), QStringLiteral("Ctrl+Alt+D")}, {text("microphone"), true}},
         {{text("microphone"), true}}},
        {"numbers and flags under listed keys pass unchanged",
         {{text("count"), 3.0}, {text("first_run"), true}},
         {{text("count"), 3.0}, {text("first_run"), true}}},
        {"a key that is not listed is removed, whatever its value",
         {{text("op"), text("status")}, {text("user_id"), 7.0}, {text("signed_in"), false}},
         {}},
        {"values match in letter case exactly",
         {{text("source"), text("Sign_In")}, {text("provider"), text("APPLE")}},
         {}},
        {"values are not trimmed", {{text("source"), text("sign_in ")}, {text("outcome"), text(" ok")}}, {}},
        {"keys match in letter case exactly and are not trimmed",
         {{text("Count"), 1.0}, {text("count "), 1.0}, {text("COUNT"), 1.0}},
         {}},
        {"an empty text is not a listed value", {{text("reason"), QString()}}, {}},
        {"a number passes under a key that usually carries a text", {{text("reason"), 2.0}}, {{text("reason"), 2.0}}},
        {"a false flag and a zero pass like any other",
         {{text("resident"), false}, {text("bytes"), 0.0}},
         {{text("resident"), false}, {text("bytes"), 0.0}}},
        {"a listed value under any listed key passes: values are not tied to keys",
         {{text("chip"), text("sigsegv")}, {text("error_kind"), text("int8/g64")}},
         {{text("chip"), text("sigsegv")}, {text("error_kind"), text("int8/g64")}}},
        {"an allowed key is no allowed value, nor the other way round",
         {{text("action"), text("duration_ms")}, {text("apple"), text("apple")}},
         {}},
        {"of a mixed map only the allowed entries remain",
         {{text("strategy"), text("paste")},
          {text("characters"), 12.0},
          {text("field_kind"), text("ledger")},
          {text("text"), text("hello world")},
          {text("accessibility"), true}},
         {{text("strategy"), text("paste")}, {text("characters"), 12.0}, {text("accessibility"), true}}},
    };
}

TEST(ScrubTest, KeepsExactlyTheListedKeysWithNumbersFlagsOrListedTexts)
{
    for (const ScrubCase &c : scrubCases()) {
        SCOPED_TRACE(c.what);
        const TelemetryProperties kept = Allowed::scrub(c.given);
        // Compared inside EXPECT_TRUE so that a failure prints both maps through described().
        EXPECT_TRUE(kept == c.kept) << "kept " << described(kept) << "instead of " << described(c.kept);
    }
}

// A number whose key is listed keeps its exact value, and a flag its case: equal values have the
// same case and payload, so 1 and true are different.
TEST(ScrubTest, KeepsEachValueWithItsOwnCase)
{
    const TelemetryProperties kept = Allowed::scrub({{text("count"), 1.0}, {text("first_run"), true}});
    // Fatal on purpose: at() below throws for a key that is missing.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept.at(text("count")), TelemetryValue(1.0));
    EXPECT_NE(kept.at(text("count")), TelemetryValue(true));
    EXPECT_EQ(kept.at(text("first_run")), TelemetryValue(true));
    EXPECT_NE(kept.at(text("first_run")), TelemetryValue(1.0));
}

// Every listed key with every listed value passes; scrubbing is read-only, so threads may
// scrub at once and each gets the same result.
TEST(ScrubTest, PassesEveryListedPairFromManyThreadsAtOnce)
{
    // Pairs each listed key with one listed value. The remainder starts the values again from the
    // first when there are fewer of them than keys.
    TelemetryProperties everything;
    std::vector<QString> values(Allowed::values().begin(), Allowed::values().end());
    std::size_t next = 0;
    for (const QString &key : Allowed::keys())
        everything.emplace(key, values[next++ % values.size()]);

    // Sized before any thread starts, so the references the threads hold stay valid, and each
    // thread writes an element of its own without a lock.
    std::vector<TelemetryProperties> results(8);
    std::vector<std::thread> threads;
    for (TelemetryProperties &result : results)
        threads.emplace_back([&result, &everything] { result = Allowed::scrub(everything); });
    // Joined before the results are read: until then a thread may still be writing, and destroying
    // a joinable std::thread ends the process.
    for (std::thread &thread : threads)
        thread.join();
    for (const TelemetryProperties &result : results)
        EXPECT_TRUE(result == everything) << "kept " << described(result);
}

} // namespace
} // namespace ravlo::analytics
