/*
 * Decides whether the environment's home folders all lie inside the test run's temporary folder,
 * and words the refusal when they do not. homeEnvironment() takes a snapshot of the variables and
 * testHomeProblem() judges only that map, so it can be tried with made-up environments. The
 * comparison works on the text of the paths and does not touch the file system, so symbolic links
 * are not followed.
 */
#include "testing/TestHome.h"

#include <cstdlib>
#include <filesystem>

namespace ravlo::testing {
namespace {

namespace fs = std::filesystem;

// The variable's value; an empty one counts as not set, as the XDG folders' rules say.
std::optional<std::string> valueOf(const Environment &environment, const std::string &name)
{
    const auto found = environment.find(name);
    if (found == environment.end() || found->second.empty())
        return std::nullopt;
    return found->second;
}

// `path` with "." and ".." resolved and no trailing separator.
fs::path normalPath(const std::string &path)
{
    fs::path normal = fs::path(path).lexically_normal();
    // "/tmp/run/" normalises with an empty last component, which would match nothing in liesIn();
    // its parent path is "/tmp/run". The root "/" has no relative part and stays as it is.
    if (!normal.has_filename() && normal.has_relative_path())
        normal = normal.parent_path();
    return normal;
}

// Whether `path` is `folder` or lies below it, component by component.
bool liesIn(const fs::path &path, const fs::path &folder)
{
    // With the folder /tmp/run, the path /tmp/run/home matches all three parts and lies inside,
    // /tmp/run2 differs at the third, and /tmp ends too early. Equal paths count as inside.
    auto part = path.begin();
    for (const fs::path &folderPart : folder) {
        if (part == path.end() || *part != folderPart)
            return false;
        ++part;
    }
    return true;
}

} // namespace

Environment homeEnvironment()
{
    Environment environment;
    auto take = [&](const char *name) {
        // An unset variable is left out of the map, since a std::string cannot be made from a null
        // pointer. A variable set to nothing is kept, and valueOf() treats it as unset.
        if (const char *value = std::getenv(name))
            environment[name] = value;
    };
    take(kTestHomeVariable);
    take("TMPDIR");
    for (const char *name : kHomeVariables)
        take(name);
    return environment;
}

std::optional<std::string> testHomeProblem(const Environment &environment)
{
    const std::string runName = kTestHomeVariable;
    const std::optional<std::string> run = valueOf(environment, runName);
    if (!run)
        return runName + ", the test run's temporary folder, is not set (HOME is " +
               valueOf(environment, "HOME").value_or("not set") + ")";
    const fs::path runFolder = normalPath(*run);
    if (!runFolder.is_absolute())
        return runName + " is " + *run + ", not an absolute path";
    const std::string temporary = valueOf(environment, "TMPDIR").value_or("/tmp");
    const fs::path temporaryFolder = normalPath(temporary);
    // liesIn() accepts equal paths, so the temporary folder itself has to be ruled out separately.
    // A run folder of /tmp/../home/x is refused as well, because it normalises to /home/x.
    if (runFolder == temporaryFolder || !liesIn(runFolder, temporaryFolder))
        return runName + " is " + *run + ", not a folder inside the temporary folder " + temporary;
    // The first variable at fault ends the check, so the message names one problem even when there
    // are several.
    for (const std::string name : kHomeVariables) {
        const std::optional<std::string> folder = valueOf(environment, name);
        if (!folder)
            return name + " is not set, where it should name a folder inside the test run's folder " + *run;
        const fs::path path = normalPath(*folder);
        // A relative path would fail liesIn() too; testing it first gives the more exact message.
        if (!path.is_absolute())
            return name + " is " + *folder + ", not an absolute path inside the test run's folder " + *run;
        if (!liesIn(path, runFolder))
            return name + " is " + *folder + ", outside the test run's folder " + *run;
    }
    return std::nullopt;
}

std::string testHomeRefusal(const std::string &problem)
{
    // The problem is placed in mid-sentence after "but", so its text must be a clause without a
    // closing full stop.
    return "Tests write only under temporary folders, but " + problem +
           ". Run them through scripts/test (scripts/test -R NAME for some), which points HOME and the XDG folders "
           "into a temporary folder of the run.";
}

} // namespace ravlo::testing
