// The check that a test's HOME and XDG folders lie in the test run's temporary folder: which
// variables it reads, and when a path counts as inside.

#include "testing/TestHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using ravlo::testing::Environment;
using ravlo::testing::testHomeProblem;

// A test's environment as scripts/test makes it.
Environment harnessEnvironment()
{
    // RAVLO_TEST_HOME lies in TMPDIR, and the five home variables lie in RAVLO_TEST_HOME, so this
    // environment has no problem; the cases start from it and change a few variables.
    return {
        {"TMPDIR", "/tmp"},
        {"RAVLO_TEST_HOME", "/tmp/run"},
        {"HOME", "/tmp/run/home"},
        {"XDG_DATA_HOME", "/tmp/run/home/.local/share"},
        {"XDG_CONFIG_HOME", "/tmp/run/home/.config"},
        {"XDG_CACHE_HOME", "/tmp/run/home/.cache"},
        {"XDG_STATE_HOME", "/tmp/run/home/.local/state"},
    };
}

// One row of a table: edits to the harness environment and the exact message expected. An empty
// optional in changes removes the variable, while an empty string keeps it set to nothing; an
// empty problem means that none is reported.
struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::optional<std::string>>> changes; // none: unset
    std::optional<std::string> problem;
};

// Each call edits a fresh environment, so no case sees another's changes, and the process's own
// variables stay as they are.
void check(const Case &c)
{
    SCOPED_TRACE(c.name);
    Environment environment = harnessEnvironment();
    for (const auto &[variable, value] : c.changes) {
        if (value)
            environment[variable] = *value;
        else
            environment.erase(variable);
    }
    EXPECT_EQ(testHomeProblem(environment), c.problem);
}

TEST(TestHome, TheRunsFolderMustBeSetAbsoluteAndInsideTheTemporaryFolder)
{
    // Ends just before HOME's value, so that a case appends the value, or "not set", and the
    // closing parenthesis.
    const std::string notSet = "RAVLO_TEST_HOME, the test run's temporary folder, is not set (HOME is ";
    // In "TMPDIR elsewhere" the run's folder /var/tmp/run passes despite the trailing slash of
    // /var/tmp/, and HOME passes as the run's folder itself; XDG_DATA_HOME, still under /tmp/run,
    // is then reported. With TMPDIR /tm, the run's folder /tmp/run shares the leading characters
    // but not a whole folder name, so it counts as outside. Messages quote a path as given:
    // /tmp/../root is judged as /root but printed unchanged.
    const std::vector<Case> cases{
        {"as scripts/test makes it", {}, std::nullopt},
        {"TMPDIR not set: /tmp", {{"TMPDIR", std::nullopt}}, std::nullopt},
        {"TMPDIR elsewhere",
         {{"TMPDIR", "/var/tmp/"}, {"RAVLO_TEST_HOME", "/var/tmp/run"}, {"HOME", "/var/tmp/run"}},
         "XDG_DATA_HOME is /tmp/run/home/.local/share, outside the test run's folder /var/tmp/run"},
        {"not set", {{"RAVLO_TEST_HOME", std::nullopt}}, notSet + "/tmp/run/home)"},
        {"empty", {{"RAVLO_TEST_HOME", ""}}, notSet + "/tmp/run/home)"},
        {"not set, nor HOME", {{"RAVLO_TEST_HOME", std::nullopt}, {"HOME", std::nullopt}}, notSet + "not set)"},
        {"relative", {{"RAVLO_TEST_HOME", "tmp/run"}}, "RAVLO_TEST_HOME is tmp/run, not an absolute path"},
        {"outside the temporary folder",
         {{"RAVLO_TEST_HOME", "/root"}},
         "RAVLO_TEST_HOME is /root, not a folder inside the temporary folder /tmp"},
        {"the temporary folder itself",
         {{"RAVLO_TEST_HOME", "/tmp/"}},
         "RAVLO_TEST_HOME is /tmp/, not a folder inside the temporary folder /tmp"},
        {"the root", {{"RAVLO_TEST_HOME", "/"}}, "RAVLO_TEST_HOME is /, not a folder inside the temporary folder /tmp"},
        {"out of the temporary folder through ..",
         {{"RAVLO_TEST_HOME", "/tmp/../root"}},
         "RAVLO_TEST_HOME is /tmp/../root, not a folder inside the temporary folder /tmp"},
        {"a name that begins with the temporary folder's",
         {{"TMPDIR", "/tm"}},
         "RAVLO_TEST_HOME is /tmp/run, not a folder inside the temporary folder /tm"},
    };
    for (const Case &c : cases)
        check(c);
}

TEST(TestHome, EveryHomeVariableMustLieInTheRunsFolder)
{
    const std::vector<std::string> variables{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                             "XDG_STATE_HOME"};
    const std::string inside = " the test run's folder /tmp/run";
    // Only one variable changes per case and the others stay valid, so the message must name that
    // one: 5 variables by 9 cases make 45 checks.
    for (const std::string &variable : variables) {
        // The run's folder itself is accepted here, unlike TMPDIR itself for RAVLO_TEST_HOME.
        // Paths are judged with their dots resolved: /tmp/run/../home is /tmp/home, outside, while
        // /tmp/run/home/../cache is /tmp/run/cache, inside.
        const std::vector<Case> cases{
            {variable + " not set",
             {{variable, std::nullopt}},
             variable + " is not set, where it should name a folder inside" + inside},
            {variable + " empty",
             {{variable, ""}},
             variable + " is not set, where it should name a folder inside" + inside},
            {variable + " relative",
             {{variable, "run/home"}},
             variable + " is run/home, not an absolute path inside" + inside},
            {variable + " outside",
             {{variable, "/root/.local/share"}},
             variable + " is /root/.local/share, outside" + inside},
            {variable + " in a folder whose name begins with the run's",
             {{variable, "/tmp/runner/home"}},
             variable + " is /tmp/runner/home, outside" + inside},
            {variable + " out through ..",
             {{variable, "/tmp/run/../home"}},
             variable + " is /tmp/run/../home, outside" + inside},
            {variable + " the run's folder itself", {{variable, "/tmp/run/"}}, std::nullopt},
            {variable + " with . and a trailing separator", {{variable, "/tmp/run/./home/"}}, std::nullopt},
            {variable + " inside through ..", {{variable, "/tmp/run/home/../cache"}}, std::nullopt},
        };
        for (const Case &c : cases)
            check(c);
    }
}

TEST(TestHome, TheFirstVariableOutsideIsNamed)
{
    // Two variables are wrong and one message comes back: HOME takes precedence over
    // XDG_STATE_HOME, so a different order of lookups would change the text.
    check({"HOME and XDG_STATE_HOME outside",
           {{"HOME", "/root"}, {"XDG_STATE_HOME", "/root/.local/state"}},
           "HOME is /root, outside the test run's folder /tmp/run"});
    check({"XDG_CACHE_HOME and XDG_STATE_HOME outside",
           {{"XDG_CACHE_HOME", "/root/.cache"}, {"XDG_STATE_HOME", "/root/.local/state"}},
           "XDG_CACHE_HOME is /root/.cache, outside the test run's folder /tmp/run"});
    // /run/user/0 is outside the run's folder, yet nothing is reported, since this variable is not
    // among those compared.
    check({"XDG_RUNTIME_DIR is not a home folder", {{"XDG_RUNTIME_DIR", "/run/user/0"}}, std::nullopt});
}

} // namespace
