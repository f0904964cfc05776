/*
 * Checks what the terminal prints when the sandbox launcher of the speech engine does not exist. A
 * temporary folder holds a made-up bundle, and the components are fakes except for the supervisor,
 * which is a real DaemonSupervisor pointed at that folder. TerminalReport writes into a string, so
 * the test can compare the whole output once the manual clock has passed the engine wait.
 */
#include "main/TerminalReport.h"

#include "base/Preferences.h"
#include "base/Telemetry.h"
#include "core/state/tests/FakeComponents.h"
#include "engine/seal/BundleSeal.h"

#include "clock/fake/ManualClock.h"
#include "testing/TestApplication.h"
#include "testing/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace ravlo;

namespace {

// Without bubblewrap the terminal says once why the engine cannot start, and does not go on to
// say that the engine has not answered.
TEST(TerminalReport, SaysOnceThatTheEngineCannotStartWithoutItsSandbox)
{
    testApplication();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString bundle = folder.filePath("bundle");
    ASSERT_TRUE(QDir().mkpath(bundle + "/engine"));
    {
        // The end of this block closes the file, so the script is complete on disk before the
        // supervisor is made.
        QFile program(bundle + "/RAVLO Helper");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\nexit 0\n");
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    Preferences preferences(folder.filePath("config/preferences.json"));
    ravlo::testing::FakeComponents fakes(folder, &preferences);
    BundleSeal seal{[] { return true; }};
    fakes.components.supervisor = [&](Clock &clock) {
        DaemonSupervisor::Options options;
        options.supportFolder = folder.filePath("data");
        options.bundleFolder = bundle;
        options.engineLogFile = folder.filePath("engine.log");
        // Nothing creates this path, and with sandboxOff false the supervisor may not go on
        // without a launcher.
        options.sandboxLauncher = folder.filePath("no-bwrap");
        options.sandboxOff = false;
        options.clock = &clock;
        options.seal = &seal;
        return std::make_unique<DaemonSupervisor>(options);
    };
    ManualClock clock;
    AppState state(clock, Telemetry::logOnly(), std::move(fakes.components));
    QString printed;
    QTextStream out(&printed);
    // The report exists before the state starts, so a refusal during the start is not missed.
    TerminalReport report(state, out);
    state.start();

    const QString message =
        "The speech engine cannot start: its sandbox (bubblewrap) is not available: " + folder.filePath("no-bwrap") +
        " is not an executable file\n";
    ASSERT_TRUE(waitUntil([&] { return printed.contains(message); }, 30s)) << printed.toStdString();
    // One second past the wait, on the manual clock, is when a line about a silent engine would be
    // due.
    clock.advance(TerminalReport::kEngineWait + 1s);
    state.shutdown();
    // Comparing the whole text catches both a repeated message and an added line.
    EXPECT_EQ(printed, message);
}

} // namespace
