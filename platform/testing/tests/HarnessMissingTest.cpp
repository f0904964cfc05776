// What a test that lacks a service or package does: skipped in a plain run, failed under
// scripts/test. The tests of HarnessProbe.cpp run in a process of their own.

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;
};

Outcome runProbe(const char *test, const std::vector<std::pair<QString, QString>> &set)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"RAVLO_TEST_HARNESS", "RAVLO_PROBE_SERVICE", "RAVLO_PROBE_PROBLEM"})
        environment.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : set)
        environment.insert(name, value);
    QProcess probe;
    probe.setProcessEnvironment(environment);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral(RAVLO_HARNESS_PROBE), {QStringLiteral("--gtest_filter=Probe.") + test});
    if (!probe.waitForFinished(60000))
        return {};
    return {probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1, probe.readAll().toStdString()};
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
        EXPECT_EQ(outcome.exitCode, std::string(c.verdict) == "[  FAILED  ]" ? 1 : 0);
        EXPECT_NE(outcome.output.find(std::string(c.verdict) + " Probe." + c.test), std::string::npos);
        EXPECT_NE(outcome.output.find(c.message), std::string::npos);
    }
}

} // namespace
