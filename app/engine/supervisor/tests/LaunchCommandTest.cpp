/*
 * Tests how LaunchCommand turns an Input into the program, arguments, environment and working
 * folder that start the engine. The fixture builds a small bundle and a data folder behind a
 * symbolic link, then fills an Input that can be sandboxed; each test alters it and looks at the
 * result of make(), or of a helper such as sandboxParameters(). The outcomes covered are a
 * sandboxed command, a refusal with its reason, and an engine started unconfined on request. Since
 * make() also creates folders, the tests use a real temporary tree.
 */
#include "engine/supervisor/LaunchCommand.h"

#include "engine/protocol/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace ravlo {
namespace {

// Copies the environment into an ordered map, so that a test can compare it whole and a failure
// shows the names and values.
std::map<QString, QString> asMap(const QProcessEnvironment &environment)
{
    std::map<QString, QString> values;
    for (const QString &name : environment.keys())
        values[name] = environment.value(name);
    return values;
}

// A bundle and a data folder reached through a symbolic link, in a folder of the test's own.
class LaunchCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The temporary folder may itself lie behind a link. Paths outside the sandbox are
        // expected in resolved form, so they are built on this one, and paths inside it on root.
        realRoot = QFileInfo(root.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(root.filePath("bundle/engine")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("real-data")));
        // With the link in place the two sides of a bind differ: "real-data/engine" outside,
        // "data/engine" inside. A plain folder would hide a mix-up of the two.
        ASSERT_TRUE(QFile::link(root.filePath("real-data"), root.filePath("data")));

        input.bundleFolder = root.filePath("bundle");
        input.engineProgram = root.filePath("bundle/RAVLO Helper");
        input.engineFolder = root.filePath("bundle/engine");
        input.dataFolder = root.filePath("data");
        input.socketPath = root.filePath("data/engine/strelld.sock");
        input.sandboxLauncher = QStringLiteral(RAVLO_FAKE_ENGINE); // any executable file
        // The descriptors are just distinct numbers, so that each can be recognised in the
        // arguments; nothing is started and none is opened here.
        input.infoFd = 7;
        input.seccompFd = 9;
        input.handoverFd = 8;
        input.supervisorPid = 4242;
        input.applicationEnvironment.insert("HOME", "/home/u");
        input.applicationEnvironment.insert("LANG", "fr_FR.UTF-8");
        input.applicationEnvironment.insert("TMPDIR", root.path());
        input.applicationEnvironment.insert("XDG_CACHE_HOME", root.filePath("cache"));
        // From here on come values that must not reach the engine: PATH is replaced by a fixed one
        // and the others are dropped.
        input.applicationEnvironment.insert("PATH", "/home/u/bin:/usr/bin");
        input.applicationEnvironment.insert("PYTHONPATH", "/home/u/evil");
        input.applicationEnvironment.insert("LD_PRELOAD", "/home/u/hook.so");
        input.applicationEnvironment.insert("RAVLO_ANALYTICS_KEY", "secret");
        // Stands in for the real reader of the rules. CACHE, ENGINE, BUNDLE and DATA are
        // placeholders: "bind CACHE" has to become "--bind", the real cache folder, then the path
        // the engine uses for it.
        input.readRules = [](QString *) {
            return std::optional<QString>("unshare-all\ntmpfs /tmp\nbind CACHE\n"
                                          "bind ENGINE\nro-bind BUNDLE\nchdir DATA\n");
        };
    }

    QTemporaryDir root;
    QString realRoot;
    LaunchCommand::Input input;
};

TEST_F(LaunchCommandTest, SandboxedCommandBindsRealFoldersWhereTheEngineLooksForThem)
{
    struct Case {
        const char *name;
        bool unprivilegedUser;
        QStringList user;
    };
    // Expected between the seccomp and info-fd arguments when unprivilegedUser is set. The order
    // counts, because the argument lists are compared as a whole.
    const QStringList asNobody{"--unshare-user", "--uid", "65534", "--gid", "65534"};
    for (const Case &test : {Case{"as the user", false, {}}, Case{"under root", true, asNobody}}) {
        SCOPED_TRACE(test.name);
        input.unprivilegedUser = test.unprivilegedUser;
        const LaunchCommand command = LaunchCommand::make(input);
        ASSERT_TRUE(command.isSandboxed) << command.sandboxProblem.toStdString();
        EXPECT_TRUE(command.canStart());
        EXPECT_FALSE(command.isUnconfinedOnPurpose);
        EXPECT_EQ(command.sandboxProblem, QString());
        EXPECT_EQ(command.program, input.sandboxLauncher);
        // Follows from XDG_CACHE_HOME in the fixture, with the application's own folder added to
        // it.
        const QString cache = root.filePath("cache/Corvanel");
        // clang-format off
        const QStringList expected = QStringList{
            "--unshare-all",
            "--tmpfs", "/tmp",
            "--bind", realRoot + "/cache/Corvanel", cache,
            "--bind", realRoot + "/real-data/engine", root.filePath("data/engine"),
            "--ro-bind", realRoot + "/bundle", root.filePath("bundle"),
            "--chdir", root.filePath("data"),
            "--cap-drop", "ALL",
            "--seccomp", "9",
        } + test.user + QStringList{
            "--info-fd", "7",
            "--", root.filePath("bundle/RAVLO Helper"), "-m", "rv", "daemon", "--socket",
            root.filePath("data/engine/strelld.sock"), "--handover-fd", "8",
        };
        // clang-format on
        EXPECT_EQ(command.arguments, expected);
        EXPECT_EQ(command.workingFolder, root.filePath("data"));
        // SetUp() makes neither folder, so finding them shows that make() did, and without read
        // access for the group or others.
        for (const QString &folder : {cache, root.filePath("data/engine")}) {
            EXPECT_TRUE(QFileInfo(folder).isDir()) << folder.toStdString();
            EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        }
    }
}

TEST_F(LaunchCommandTest, EnvironmentKeepsOnlyTheInheritedNamesAndTheEngineSettings)
{
    struct Case {
        const char *name;
        bool withModels;
    };
    // The order of the cases matters: the models folder made for the second one stays on disk, so
    // the case without it has to run first.
    for (const Case test : {Case{"without a models folder", false}, Case{"with a models folder", true}}) {
        SCOPED_TRACE(test.name);
        if (test.withModels) {
            ASSERT_TRUE(QDir().mkpath(root.filePath("bundle/models")));
        }
        // TMPDIR is "/tmp" and not the inherited folder, in line with the tmpfs that the rules
        // mount there. XDG_CACHE_HOME is absent, although it was used to find the cache folder.
        std::map<QString, QString> expected{
            {"HOME", "/home/u"},
            {"LANG", "fr_FR.UTF-8"},
            {"TMPDIR", "/tmp"},
            {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
            {"RAVLO_ENGINE_DIR", root.filePath("bundle/engine")},
            {"CORVANEL_HOME", root.filePath("data")},
            {"OMP_NUM_THREADS", "1"},
            {"RAVLO_SUPERVISOR_PID", "4242"},
        };
        if (test.withModels) {
            expected["RAVLO_BUNDLED_MODELS"] = root.filePath("bundle/models");
        }
        // Comparing the whole map makes the test fail on an extra variable as well as on a missing
        // or wrong one.
        EXPECT_EQ(asMap(LaunchCommand::make(input).environment), expected);
    }
}

// The sandbox fails closed: a command that cannot confine the engine does not start it.
TEST_F(LaunchCommandTest, WithoutTheSandboxNothingStartsAndTheCommandSaysWhy)
{
    struct Case {
        const char *name;
        std::function<void(LaunchCommand::Input &)> change;
        QString problem;
    };
    const QString missing = root.filePath("no-bwrap");
    // The second case names a folder, which usually has its execute bit set, so looking at that
    // bit alone would not be enough to turn it down.
    const std::vector<Case> cases{
        {"no launcher", [&](LaunchCommand::Input &in) { in.sandboxLauncher = missing; },
         missing + " is not an executable file"},
        {"a launcher that is no executable",
         [&](LaunchCommand::Input &in) { in.sandboxLauncher = root.filePath("bundle/engine"); },
         root.filePath("bundle/engine") + " is not an executable file"},
        {"rules unreadable",
         [](LaunchCommand::Input &in) {
             // A reader reports failure by returning no value and leaving its reason in *error;
             // that text must arrive in sandboxProblem unchanged.
             in.readRules = [](QString *error) -> std::optional<QString> {
                 *error = "the sandbox rules could not be read: /proc/self/exe has no section .ravlo_sandbox";
                 return std::nullopt;
             };
         },
         "the sandbox rules could not be read: /proc/self/exe has no section .ravlo_sandbox"},
        {"rules unusable",
         [](LaunchCommand::Input &in) {
             // The rules can be read here but not understood, so the message gives the line number
             // and the offending word.
             in.readRules = [](QString *) { return std::optional<QString>("allow all\n"); };
         },
         "the sandbox rules cannot be used: line 1: unknown rule \"allow\""},
        {"no engine folder",
         [&](LaunchCommand::Input &) {
             // An earlier case may already have had the folder made, so it is removed first. The
             // plain file then put under its name keeps the folder from being created.
             ASSERT_TRUE(QDir(root.filePath("data/engine")).removeRecursively());
             QFile file(root.filePath("data/engine"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         "the folder " + root.filePath("data/engine") + " could not be made"},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Each case changes a copy, so that one defect does not carry over into the next case and
        // mask its message.
        LaunchCommand::Input changed = input;
        test.change(changed);
        const LaunchCommand command = LaunchCommand::make(changed);
        EXPECT_FALSE(command.isSandboxed);
        EXPECT_FALSE(command.canStart());
        EXPECT_EQ(command.program, QString());
        EXPECT_EQ(command.sandboxProblem, test.problem);
        // Takes away the plain file of the last case; where a folder stands under that name, this
        // call leaves it alone.
        QFile::remove(root.filePath("data/engine"));
    }
}

TEST_F(LaunchCommandTest, TheDeveloperSettingStartsTheEngineItselfOnPurpose)
{
    QProcessEnvironment environment;
    EXPECT_FALSE(LaunchCommand::sandboxOffIn(environment));
    // A value other than "off" leaves the sandbox on, as does a missing variable.
    environment.insert("RAVLO_ENGINE_SANDBOX", "on");
    EXPECT_FALSE(LaunchCommand::sandboxOffIn(environment));
    environment.insert("RAVLO_ENGINE_SANDBOX", "off");
    EXPECT_TRUE(LaunchCommand::sandboxOffIn(environment));

    input.sandboxOff = true;
    // The launcher is missing on purpose: with the sandbox switched off it is not needed, so the
    // command can still start.
    input.sandboxLauncher = root.filePath("no-bwrap");
    const LaunchCommand command = LaunchCommand::make(input);
    EXPECT_FALSE(command.isSandboxed);
    EXPECT_TRUE(command.isUnconfinedOnPurpose);
    EXPECT_TRUE(command.canStart());
    EXPECT_EQ(command.program, root.filePath("bundle/RAVLO Helper"));
    // The engine's own arguments are the ones that follow "--" in the sandboxed command. The
    // handover descriptor is among them, while those for seccomp and info belong to the launcher
    // and are gone.
    EXPECT_EQ(command.arguments, QStringList({"-m", "rv", "daemon", "--socket",
                                              root.filePath("data/engine/strelld.sock"), "--handover-fd", "8"}));
    EXPECT_EQ(command.workingFolder, root.filePath("data"));
    // Unconfined, the engine keeps the user's temporary folder.
    EXPECT_EQ(command.environment.value("TMPDIR"), root.path());
}

TEST_F(LaunchCommandTest, CacheFallsBackToTheHomeFolder)
{
    // insert() replaces the fixture's value. A relative XDG_CACHE_HOME is passed over, and
    // ".cache" under HOME is used in its place.
    input.applicationEnvironment.insert("XDG_CACHE_HOME", "relative/cache");
    input.applicationEnvironment.insert("HOME", root.filePath("home"));
    QString problem;
    const std::optional<SandboxRules::Parameters> parameters = LaunchCommand::sandboxParameters(input, &problem);
    // Has to stop the test on failure, as the lines below dereference the optional.
    ASSERT_TRUE(parameters) << problem.toStdString();
    // For each folder, inside keeps the path as the engine is given it and outside has the links
    // resolved, so "data" turns into "real-data" on the outside alone.
    EXPECT_EQ(parameters->cache.inside, root.filePath("home/.cache/Corvanel"));
    EXPECT_EQ(parameters->cache.outside, realRoot + "/home/.cache/Corvanel");
    EXPECT_EQ(parameters->data.outside, realRoot + "/real-data");
    EXPECT_EQ(parameters->data.inside, root.filePath("data"));
    EXPECT_EQ(parameters->engine.outside, realRoot + "/real-data/engine");
    EXPECT_EQ(parameters->engine.inside, root.filePath("data/engine"));
}

} // namespace
} // namespace ravlo
