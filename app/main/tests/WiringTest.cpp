/*
 * Checks that wireAnalytics() passes the supervisor's two analytics signals on to the telemetry
 * client. The test emits the signals itself, without starting an engine, and compares what the
 * recording client kept.
 */
#include "main/Wiring.h"

#include "base/tests/RecordingTelemetry.h"

#include "engine/supervisor/DaemonSupervisor.h"

#include "testing/TestApplication.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace ravlo;
using ravlo::testing::RecordingTelemetry;

// The supervisor's refusals, crashes and restarts reach the analytics client with their numbers.
TEST(Wiring, SupervisorEventsGoToTelemetry)
{
    testApplication();
    const QTemporaryDir folder;
    DaemonSupervisor supervisor(folder.path());
    RecordingTelemetry telemetry;
    wireAnalytics(supervisor, telemetry);

    // No event loop runs before the expectations, so the wiring has to deliver within the emit.
    emit supervisor.analyticsReport("daemon_crashed", "crashed", {{"exit_status", 9}, {"count", 1}});
    emit supervisor.analyticsCapture("daemon_restarted", {{"count", 1}, {"duration_ms", qlonglong(1000)}});

    using Report = RecordingTelemetry::Report;
    // The integers arrive as doubles: 9 is expected as 9.0, and the qlonglong 1000 below as
    // 1000.0.
    const std::vector<Report> reports{{"daemon_crashed", "crashed", {{"exit_status", 9.0}, {"count", 1.0}}}};
    const std::vector<Report> captures{{"daemon_restarted", "", {{"count", 1.0}, {"duration_ms", 1000.0}}}};
    EXPECT_EQ(telemetry.reports, reports);
    EXPECT_EQ(telemetry.captures, captures);
}
