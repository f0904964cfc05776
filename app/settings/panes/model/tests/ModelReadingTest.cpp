// What the Model page reads from the engine's replies and works out from it: the memory report,
// RAVLO's figure, the bar's segments, the header's total and the kept-words texts.
#include <settings/panes/model/KeptResult.h>
#include <settings/panes/model/MemoryBar.h>
#include <settings/panes/model/ModelSettingsView.h>
#include <settings/panes/model/PrecisionReport.h>
#include <settings/panes/model/StorageSection.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace ravlo::settings {
namespace {

using Object = JSONValue::Object;
using Array = JSONValue::Array;

// JSON text has no spelling for infinity or NaN, so the cases below build their replies as objects
// rather than parsing them from text.
constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The peak is a JSONValue and not a double, so that a case can hand in a number, a NaN or a text
// such as "lots".
JSONValue option(const char *key, const char *label, JSONValue peak)
{
    return Object{{"key", key}, {"label", label}, {"serving_peak_gb", std::move(peak)}};
}

// An empty expected value means that the reply gives no report at all, which differs from a report
// filled with defaults.
struct ReadingCase {
    std::string name;
    Object reply;
    std::optional<PrecisionReport> expected;
};

PrecisionReport report(std::optional<QString> current, PrecisionReport::Machine machine,
                       std::vector<PrecisionOptionInfo> options)
{
    return PrecisionReport{std::move(current), std::move(machine), std::move(options)};
}

TEST(ModelReadingTest, ThePrecisionReplyGivesAReportOnlyWithMachineAndOptions)
{
    // Defaults replace single fields, not the whole machine: a missing or unusable chip, total or
    // available memory falls back to the value here, while the fields that can be read are kept.
    const PrecisionReport::Machine defaults{QStringLiteral("This computer"), 16, 8};
    const PrecisionReport::Machine full{QStringLiteral("Ryzen 7 7840U"), 32, 12.5};
    const Object fullMachine{{"chip", "Ryzen 7 7840U"}, {"total_ram_gb", 32}, {"available_ram_gb", 12.5}};
    // Only a machine object together with an options array makes a report; an empty array is
    // enough. 1e300 is finite but beyond the whole numbers, and is refused even for the available
    // memory, which may otherwise hold a fraction such as 12.5. An unusable peak becomes 0 and its
    // option stays. In the last case six entries go in and three come out: the one without a
    // label, the bare text and the one with a numeric key are skipped, while q8 stays with a peak
    // of 0.
    const std::vector<ReadingCase> cases{
        {"no machine", Object{{"options", Array{}}}, std::nullopt},
        {"machine but no options", Object{{"machine", fullMachine}}, std::nullopt},
        {"options not an array", Object{{"machine", fullMachine}, {"options", Object{}}}, std::nullopt},
        {"machine not an object", Object{{"machine", "big"}, {"options", Array{}}}, std::nullopt},
        {"an empty machine takes the defaults", Object{{"machine", Object{}}, {"options", Array{}}},
         report(std::nullopt, defaults, {})},
        {"values of other kinds take the defaults",
         Object{{"machine", Object{{"chip", 7}, {"total_ram_gb", "32"}, {"available_ram_gb", true}}},
                {"options", Array{}},
                {"current", 3}},
         report(std::nullopt, defaults, {})},
        {"numbers that are not finite or beyond the whole numbers take the defaults",
         Object{{"machine", Object{{"total_ram_gb", kInfinity}, {"available_ram_gb", 1e300}}},
                {"options", Array{option("q4", "Fast", kNaN)}}},
         report(std::nullopt, defaults, {{QStringLiteral("q4"), QStringLiteral("Fast"), 0}})},
        {"options keep reply order and skip those without a text key and label",
         Object{{"machine", fullMachine},
                {"current", "q8"},
                {"options", Array{option("q4", "Fast", 1.2), Object{{"key", "q6"}, {"serving_peak_gb", 1.9}}, "q5",
                                  Object{{"key", 5}, {"label", "Five"}}, option("q8", "Precise", "lots"),
                                  option("bf16", "Full", 4.4)}}},
         report(QStringLiteral("q8"), full,
                {{QStringLiteral("q4"), QStringLiteral("Fast"), 1.2},
                 {QStringLiteral("q8"), QStringLiteral("Precise"), 0},
                 {QStringLiteral("bf16"), QStringLiteral("Full"), 4.4}})},
    };
    // Both sides are optionals, so one comparison covers "no report" as well as the contents.
    // EXPECT lets the loop go on after a mismatch, and the name tells which case it was.
    for (const ReadingCase &c : cases)
        EXPECT_EQ(PrecisionReport::read(c.reply), c.expected) << c.name;
}

TEST(ModelReadingTest, RavloFigureIsTheShippedModelInTheApplicationElseTheCurrentOptionsPeak)
{
    // The machine is left empty because the figure depends only on the options, the current key
    // and the two arguments.
    const PrecisionReport withOptions = report(
        QStringLiteral("q8"), {},
        {{QStringLiteral("q4"), QStringLiteral("Fast"), 1.2}, {QStringLiteral("q8"), QStringLiteral("Precise"), 2.6}});
    // With false, the current key q8 is looked up among the options and gives its peak, 2.6. With
    // true, the second argument is returned and the options are not consulted.
    EXPECT_DOUBLE_EQ(withOptions.ravloGb(false, 1.8), 2.6);
    EXPECT_DOUBLE_EQ(withOptions.ravloGb(true, 1.8), 1.8);
    PrecisionReport unknown = withOptions;
    unknown.current = QStringLiteral("q6");
    // A current key that no option carries, or no current key, gives 0. It does not fall back to
    // the 1.8 passed in.
    EXPECT_DOUBLE_EQ(unknown.ravloGb(false, 1.8), 0);
    unknown.current.reset();
    EXPECT_DOUBLE_EQ(unknown.ravloGb(false, 1.8), 0);
    // The current option skipped for its missing label counts as no option.
    const auto read = PrecisionReport::read(Object{
        {"machine", Object{}}, {"current", "q8"}, {"options", Array{Object{{"key", "q8"}, {"serving_peak_gb", 2.6}}}}});
    // ASSERT rather than EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(read);
    EXPECT_DOUBLE_EQ(read->ravloGb(false, 1.8), 0);
}

// The first row of numbers is the input, the bar's width and three amounts of memory. The second
// row is the expected geometry in the width's unit.
struct GeometryCase {
    std::string name;
    double width, total, available, ravlo;
    double others, offset, ravloWidth;
};

TEST(ModelReadingTest, BarSegments)
{
    // The first case traced: others take (16 - 8) / 16 of 400 = 200, RAVLO takes 2 / 16 of 400 =
    // 50 and starts where the others end. RAVLO's width is held between 6 and the bar's width, and
    // its offset is pulled back so that it ends inside the bar: with others at 400 and RAVLO at
    // 100 it starts at 300. The floor of 1 is applied to the total before the subtraction, so 0.5
    // total with 0.25 available gives (1 - 0.25) * 400 = 300. In a bar of 4, the 6 wide segment
    // would start at -2, so the offset stops at 0.
    const std::vector<GeometryCase> cases{
        {"others then RAVLO", 400, 16, 8, 2, 200, 200, 50},
        {"available above the total: no others", 400, 16, 20, 2, 0, 0, 50},
        {"RAVLO above the total fills the bar", 400, 16, 8, 40, 200, 0, 400},
        {"RAVLO 0 keeps 6 points", 400, 16, 8, 0, 200, 200, 6},
        {"RAVLO at the end covers the others' end", 400, 16, 0, 4, 400, 300, 100},
        {"a total below 1 counts as 1", 400, 0.5, 0.25, 0.5, 300, 200, 200},
        {"a total of 0 counts as 1", 100, 0, 0, 0, 100, 94, 6},
        {"a bar under 6 points starts RAVLO at the leading edge", 4, 16, 8, 1, 2, 0, 6},
    };
    for (const GeometryCase &c : cases) {
        const MemoryBar::Segments s = MemoryBar::segments(c.width, c.total, c.available, c.ravlo);
        EXPECT_DOUBLE_EQ(s.othersWidth, c.others) << c.name;
        EXPECT_DOUBLE_EQ(s.ravloOffset, c.offset) << c.name;
        EXPECT_DOUBLE_EQ(s.ravloWidth, c.ravloWidth) << c.name;
    }
}

TEST(ModelReadingTest, HeaderAndLegendTexts)
{
    // The total is rounded to the nearest whole number, with a half going up.
    EXPECT_EQ(MemoryBar::totalText(15.5), QStringLiteral("16 GB"));
    EXPECT_EQ(MemoryBar::totalText(15.49), QStringLiteral("15 GB"));
    // A total that cannot be a whole number shows 16, the same figure a reply without a total
    // gets.
    EXPECT_EQ(MemoryBar::totalText(kInfinity), QStringLiteral("16 GB"));
    EXPECT_EQ(MemoryBar::totalText(1e300), QStringLiteral("16 GB"));
    EXPECT_EQ(MemoryBar::othersText({QString(), 16, 8}), QStringLiteral("8.0 GB used by other apps"));
    // 16 - 20 would be -4; the text stops at 0.
    EXPECT_EQ(MemoryBar::othersText({QString(), 16, 20}), QStringLiteral("0.0 GB used by other apps"));
    // The legend uses the total as given, not the bar's floor of 1.
    EXPECT_EQ(MemoryBar::othersText({QString(), 0.5, 0.2}), QStringLiteral("0.3 GB used by other apps"));
    EXPECT_EQ(MemoryBar::ravloText(1.84), QStringLiteral("1.8 GB for RAVLO"));
}

// Reading this reply cannot fail as a whole, so the expected value is not optional. Its fields
// are, in order, enough data, percent kept, words and changed words.
struct KeptCase {
    std::string name;
    Object reply;
    KeptResult::Kept expected;
};

TEST(ModelReadingTest, KeptReading)
{
    // Fields are read one by one, so a bad one becomes 0 or false without touching the rest. The
    // number 1 does not count as true. Fractions are cut and not rounded, so 480.9 gives 480 and
    // -2.7 gives -2, and a negative count is passed on as it is. 1e19 lies above the largest
    // signed 64-bit number, about 9.22e18, and gives 0.
    const std::vector<KeptCase> cases{
        {"all there",
         Object{{"enough_data", true}, {"kept_percent", 97.26}, {"words", 480}, {"changed_words", 12}},
         {true, 97.26, 480, 12}},
        {"empty", Object{}, {false, 0, 0, 0}},
        {"fractions dropped toward zero",
         Object{{"enough_data", true}, {"words", 480.9}, {"changed_words", -2.7}},
         {true, 0, 480, -2}},
        {"other kinds",
         Object{{"enough_data", 1}, {"kept_percent", "97"}, {"words", "480"}, {"changed_words", false}},
         {false, 0, 0, 0}},
        {"not finite or beyond the whole numbers",
         Object{{"enough_data", true}, {"kept_percent", kNaN}, {"words", kInfinity}, {"changed_words", 1e19}},
         {true, 0, 0, 0}},
    };
    for (const KeptCase &c : cases)
        EXPECT_EQ(KeptResult::Kept::read(c.reply), c.expected) << c.name;
}

TEST(ModelReadingTest, KeptTexts)
{
    const KeptResult::Kept some{true, 97.26, 480, 12};
    EXPECT_EQ(KeptResult::percentText(some), QStringLiteral("97.3%"));
    EXPECT_EQ(KeptResult::detailText(some),
              QStringLiteral("12 words changed out of 480. Counted from your own edits, not a benchmark."));
    // No changed words selects another sentence instead of "0 words changed", and 12480 is written
    // without a thousands separator.
    const KeptResult::Kept none{true, 100, 12480, 0};
    EXPECT_EQ(KeptResult::detailText(none),
              QStringLiteral("12480 words, nothing changed. Counted from your own edits, not a benchmark."));
}

TEST(ModelReadingTest, SettingsPushes)
{
    // The argument order is plugged in first, battery second. Two different numbers are used so
    // that swapping them would fail the test.
    EXPECT_EQ(ModelSettingsView::restTimesConfig(60, 14400),
              (Param::Object{
                  {"lifecycle", Param::Object{{"idle_seconds_plugged_in", 60}, {"idle_seconds_on_battery", 14400}}}}));
    EXPECT_EQ(StorageSection::removeUnusedConfig(true),
              (Param::Object{{"storage", Param::Object{{"remove_unused_models", true}}}}));
    // Labels and values are collected side by side in menu order, so the two comparisons together
    // also pin which label belongs to which value.
    QStringList labels;
    QList<int> values;
    for (const ui::PillChoice &choice : ModelSettingsView::restTimes()) {
        labels << choice.label;
        values << choice.value.toInt();
    }
    EXPECT_EQ(labels,
              QStringList({"30 seconds", "1 minute", "5 minutes", "15 minutes", "30 minutes", "1 hour", "Never"}));
    // "Never" is sent as an ordinary number of seconds, 14400, which is four hours.
    EXPECT_EQ(values, QList<int>({30, 60, 300, 900, 1800, 3600, 14400}));
}

} // namespace
} // namespace ravlo::settings
