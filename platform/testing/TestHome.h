#pragma once

// Tests write only under temporary folders of their own, never into a real home. scripts/test
// makes one temporary folder for the run, in the temporary folder ($TMPDIR, else /tmp), names
// it in RAVLO_TEST_HOME and points HOME and the XDG folders of the user's files into it; the
// main of every GoogleTest executable (TestMain.cpp) and the screenshot tool check that this
// holds before they write anything. XDG_RUNTIME_DIR is not among them: it holds the session
// services' sockets, which scripts/test places itself.

#include <map>
#include <optional>
#include <string>

namespace ravlo::testing {

// The variable that names the test run's temporary folder.
inline constexpr const char *kTestHomeVariable = "RAVLO_TEST_HOME";

// The variables that name the folders of a user's files, in the order they are checked.
inline constexpr const char *kHomeVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                 "XDG_STATE_HOME"};

// Variable names and their values; a variable that is not set is absent.
using Environment = std::map<std::string, std::string>;

// kTestHomeVariable, the kHomeVariables and TMPDIR as this process has them.
Environment homeEnvironment();

// What keeps `environment` from being a test's: the test run's folder is not set, not an
// absolute path or not inside the temporary folder, or a home variable is not set, not an
// absolute path or not inside the test run's folder (the folder itself counts as inside). Paths
// are compared by their components after "." and ".." are resolved, so /tmp/xy is not inside
// /tmp/x. Nothing when every folder lies in the test run's folder.
std::optional<std::string> testHomeProblem(const Environment &environment);

// The one line a test prints when it refuses to run for `problem`, with how to run it.
std::string testHomeRefusal(const std::string &problem);

} // namespace ravlo::testing
