/*
 * Checks the rounding, the parsing and the choice of keys on fixed input, then takes real
 * snapshots of the test process itself. The engine's pid sits in an identity shared by the whole
 * process, so the tests that depend on it set it first and clear it again when they have set one.
 * Otherwise a later snapshot would carry a helper figure it does not expect.
 */
#include "journeys/measure/JourneyMeasure.h"

#include "engine/supervisor/EngineIdentity.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace ravlo::journeys {
namespace {

TEST(JourneyMeasureTest, RoundsMegabytesToOneDecimalWithHalvesAwayFromZero)
{
    struct Case {
        std::uint64_t bytes;
        double mb;
    };
    // 52,429 and 52,428 lie on either side of 0.05 MB, which is 52,428.8 bytes, so one byte
    // decides between 0.1 and 0.0.
    const std::vector<Case> cases = {
        {0, 0.0},
        {3'355'443, 3.2},        // 3.1999998 MB
        {1'048'576, 1.0},        // exactly 1 MB
        {104'858, 0.1},          // 0.10000038 MB
        {52'429, 0.1},           // 0.0500002 MB
        {52'428, 0.0},           // 0.0499992 MB
        {1'625'292'800, 1550.0}, // 1550.0 MB
        {262'144, 0.3},          // 0.25 MB exactly: the half goes up
        {3'670'016, 3.5},        // 3.5 MB exactly
        {3'722'445, 3.6},        // 3.5500002 MB
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(JourneyMeasure::mb(c.bytes), c.mb) << c.bytes << " bytes";
}

TEST(JourneyMeasureTest, ReadsTheProportionalAndResidentSetSizesOfASmapsRollup)
{
    // The two "Pss_" lines add up to the "Pss:" line, so a lookup that counted them too would give
    // twice the figure.
    const QByteArray rollup = "55d0c0a00000-7ffd3a1f2000 ---p 00000000 00:00 0    [rollup]\n"
                              "Rss:              123456 kB\n"
                              "Pss:               98304 kB\n"
                              "Pss_Anon:          51200 kB\n"
                              "Pss_File:          47104 kB\n";
    EXPECT_EQ(JourneyMeasure::pssBytes(rollup), std::optional<std::uint64_t>(98304ull * 1024));
    EXPECT_EQ(JourneyMeasure::rssBytes(rollup), std::optional<std::uint64_t>(123456ull * 1024));
    EXPECT_EQ(JourneyMeasure::rssBytes("Pss: 12 kB\n"), std::nullopt) << "no Rss line";
    EXPECT_EQ(JourneyMeasure::pssBytes("Rss: 12 kB\nPss_Anon: 4 kB\n"), std::nullopt) << "no Pss line";
    // A matching line without a number gives no figure, rather than 0.
    EXPECT_EQ(JourneyMeasure::pssBytes("Pss: many kB\n"), std::nullopt);
    EXPECT_EQ(JourneyMeasure::pssBytes(""), std::nullopt);
    EXPECT_EQ(JourneyMeasure::pssBytesOf(QStringLiteral("4194305")), std::nullopt) << "no such process";
}

TEST(JourneyMeasureTest, WithoutAnEngineTheSnapshotHasNoHelperFigure)
{
    // Does not rely on what an earlier test left in the shared identity.
    EngineIdentity::shared().setPid(std::nullopt);
    const QJsonObject figures = JourneyMeasure::snapshot();
    // QJsonObject returns its keys sorted, so the expected list is in alphabetical order.
    EXPECT_EQ(figures.keys(), (QStringList{"app_mb", "app_rss_mb", "model_active_mb", "model_cache_mb"}));
    EXPECT_GT(figures.value("app_mb").toDouble(), 0.0) << "this process's own figure reads";
    // Both figures come from one read and are rounded the same way, so the order between them
    // holds after rounding too. They may be equal, hence GE.
    EXPECT_GE(figures.value("app_rss_mb").toDouble(), figures.value("app_mb").toDouble())
        << "every shared page counts whole in the resident set";
    // Zero is allowed, because this process may never have used the recognizer.
    EXPECT_GE(figures.value("model_active_mb").toDouble(), 0.0);
    EXPECT_GE(figures.value("model_cache_mb").toDouble(), 0.0);
}

TEST(JourneyMeasureTest, TheEnginesFigureIsThatOfItsProcess)
{
    EngineIdentity::shared().setPid(::getpid()); // this process stands in for the engine
    const QJsonObject figures = JourneyMeasure::snapshot();
    // Cleared before the checks, so no outcome below leaves the pid behind.
    EngineIdentity::shared().setPid(std::nullopt);
    EXPECT_EQ(figures.keys(), (QStringList{"app_mb", "app_rss_mb", "helper_mb", "model_active_mb", "model_cache_mb"}));
    EXPECT_GT(figures.value("helper_mb").toDouble(), 0.0);

    // The pid is known here but its file cannot be read, the second way for the helper figure to
    // be missing.
    EngineIdentity::shared().setPid(4194305); // a process that is gone
    const QJsonObject gone = JourneyMeasure::snapshot();
    EngineIdentity::shared().setPid(std::nullopt);
    EXPECT_FALSE(gone.contains("helper_mb")) << "left out when it cannot be read";
}

TEST(JourneyMeasureTest, TheFiguresFromWhatWasRead)
{
    // The missing application figure becomes -1 while the missing helper figure has no key; the
    // resident size is left to its default, none.
    EXPECT_EQ(JourneyMeasure::measurement(std::nullopt, std::nullopt, 3'355'443, 1'048'576),
              (QJsonObject{{"app_mb", -1.0}, {"model_active_mb", 3.2}, {"model_cache_mb", 1.0}}));
    EXPECT_EQ(JourneyMeasure::measurement(1'048'576, 2'097'152, 0, 0),
              (QJsonObject{{"app_mb", 1.0}, {"helper_mb", 2.0}, {"model_active_mb", 0.0}, {"model_cache_mb", 0.0}}));
    // The resident size appears without a helper figure: the two optional keys do not depend on
    // each other.
    EXPECT_EQ(JourneyMeasure::measurement(1'048'576, std::nullopt, 0, 0, 3'355'443),
              (QJsonObject{{"app_mb", 1.0}, {"app_rss_mb", 3.2}, {"model_active_mb", 0.0}, {"model_cache_mb", 0.0}}));
}

TEST(JourneyMeasureTest, ProcessorSecondsGrowWithWork)
{
    const double before = JourneyMeasure::cpuSeconds();
    EXPECT_GT(before, 0.0) << "starting the process took some";
    // Volatile keeps the compiler from removing a loop whose sum nobody reads; without the loop
    // the processor time might not move between the two readings.
    volatile std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i < 50'000'000; ++i)
        sum = sum + i;
    EXPECT_GT(JourneyMeasure::cpuSeconds(), before);
}

} // namespace
} // namespace ravlo::journeys
