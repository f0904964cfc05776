// What a test that lacks a service or package does: skipped in a plain run, failed under
// scripts/test; and that no test runs outside the run's temporary folder. The tests of
// HarnessProbe.cpp run in a process of their own.

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    // Stays -1 when the probe did not start, ran out of time or crashed. No case expects -1, so
    // each of these fails the exit code check.
    int exitCode = -1;
    std::string output;
};

// Runs the probe executable to its end with this process's environment, changed by `set`, and
// collects its exit code and all its output.
Outcome runProbe(const QStringList &arguments, const std::vector<std::pair<QString, QString>> &set)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These may be set in the environment this test itself runs in. Left there, RAVLO_TEST_HARNESS
    // would turn the plain-run cases into harness cases. They go before `set` is applied, so that
    // a case can put them back.
    for (const char *name : {"RAVLO_TEST_HARNESS", "RAVLO_PROBE_SERVICE", "RAVLO_PROBE_PROBLEM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : set)
        environment.insert(name, value);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    // The checks search a single text, whichever of the two channels a message was written to.
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(RAVLO_HARNESS_PROBE), arguments);
    // Also false when the program could not be started. After a time-out, the QProcess destructor
    // kills the probe that is still running.
    if (!probe.waitForFinished(60000))
        return {};
    // After a crash exitCode() means nothing, so -1 takes its place; the output is kept for the
    // failure message.
    return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1, probe.readAll().toStdString()};
}

// Selects one test by its name within the Probe suite: "NeedsAService" becomes
// --gtest_filter=Probe.NeedsAService. The exit code is then that test's alone.
Outcome runProbe(const char *test, const std::vector<std::pair<QString, QString>> &set)
{
    return runProbe(QStringList{QStringLiteral("--gtest_filter=Probe.") + QLatin1String(test)}, set);
}

TEST(HarnessMissing, SkipsInAPlainRunAndFailsUnderTheHarness)
{
    struct Case {
        const char *name;
        const char *test;
        std::vector<std::pair<QString, QString>> environment;
        const char *verdict; // gtest's line for the test
        std::string message;
    };
    const QString harness = QStringLiteral("RAVLO_TEST_HARNESS");
    const QString service = QStringLiteral("RAVLO_PROBE_SERVICE");
    const QString problem = QStringLiteral("RAVLO_PROBE_PROBLEM");
    // Only a text that the probe hands on as its problem; no file is looked up.
    const QString missing = QStringLiteral("the dictionary /nowhere/en_US.dic is missing");
    const std::vector<Case> cases{
        {"service there", "NeedsAService", {{service, "here"}}, "[       OK ]", ""},
        {"service missing, plain run",
         "NeedsAService",
         {},
         "[  SKIPPED ]",
         "RAVLO_PROBE_SERVICE is not set: run this test through scripts/test"},
        {"service missing under the harness",
         "NeedsAService",
         {{harness, "1"}},
         "[  FAILED  ]",
         "RAVLO_PROBE_SERVICE is not set, although scripts/test should have provided it"},
        {"package there", "NeedsAPackage", {{harness, "1"}}, "[       OK ]", ""},
        {"package missing, plain run",
         "NeedsAPackage",
         {{problem, missing}},
         "[  SKIPPED ]",
         missing.toStdString() + ": run this test through scripts/test"},
        {"package missing under the harness",
         "NeedsAPackage",
         {{problem, missing}, {harness, "1"}},
         "[  FAILED  ]",
         missing.toStdString() + ", although scripts/test should have provided it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = runProbe(c.test, c.environment);
        SCOPED_TRACE(outcome.output);
        // GoogleTest exits with 0 for a skipped test as for a passed one, so the exit code only
        // tells failures apart. The verdict line below separates "[  SKIPPED ]" from "[       OK
        // ]".
        EXPECT_EQ(outcome.exitCode, std::string(c.verdict) == "[  FAILED  ]" ? 1 : 0);
        EXPECT_NE(outcome.output.find(std::string(c.verdict) + " Probe." + c.test), std::string::npos);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos);
    }
}

// The main of every test executable runs no test when HOME or an XDG folder lies outside the
// test run's temporary folder, and says which and how to run the tests; listing them, as ctest
// does to find them, still works.
TEST(HarnessMissing, NoTestRunsWithAHomeOutsideTheRunsFolder)
{
    struct Case {
        const char *name;
        QStringList arguments;
        int exitCode;
        std::vector<std::string> said;
        std::vector<std::string> unsaid;
    };
    // Ends just before the folder's path, which is not compared.
    const std::string refusal = "Tests write only under temporary folders, but XDG_CONFIG_HOME is /nowhere/.config, "
                                "outside the test run's folder ";
    // runProbe removes RAVLO_PROBE_PROBLEM, so NeedsAPackage would pass if it ran: exit code 1 in
    // the first case has to come from the refusal, and the absent "[ RUN      ]" shows that no
    // test began.
    const std::vector<Case> cases{
        {"running",
         {QStringLiteral("--gtest_filter=Probe.NeedsAPackage")},
         1,
         {refusal, "through scripts/test"},
         {"[ RUN      ]"}},
        {"listing", {QStringLiteral("--gtest_list_tests")}, 0, {"Probe.", "  NeedsAPackage"}, {refusal}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome =
            runProbe(c.arguments, {{QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("/nowhere/.config")}});
        SCOPED_TRACE(outcome.output);
        EXPECT_EQ(outcome.exitCode, c.exitCode);
        for (const std::string &text : c.said)
            EXPECT_NE(outcome.output.find(text), std::string::npos) << text;
        for (const std::string &text : c.unsaid)
            EXPECT_EQ(outcome.output.find(text), std::string::npos) << text;
    }
}

} // namespace
