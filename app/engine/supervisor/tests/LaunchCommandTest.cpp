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
        realRoot = QFileInfo(root.path()).canonicalFilePath();
        ASSERT_TRUE(QDir().mkpath(root.filePath("bundle/engine")));
        ASSERT_TRUE(QDir().mkpath(root.filePath("real-data")));
        ASSERT_TRUE(QFile::link(root.filePath("real-data"), root.filePath("data")));

        input.bundleFolder = root.filePath("bundle");
        input.engineProgram = root.filePath("bundle/RAVLO Helper");
        input.engineFolder = root.filePath("bundle/engine");
        input.dataFolder = root.filePath("data");
        input.socketPath = root.filePath("data/strelld.sock");
        input.sandboxLauncher = QStringLiteral(RAVLO_FAKE_ENGINE); // any executable file
        input.infoFd = 7;
        input.supervisorPid = 4242;
        input.applicationEnvironment.insert("HOME", "/home/u");
        input.applicationEnvironment.insert("LANG", "fr_FR.UTF-8");
        input.applicationEnvironment.insert("TMPDIR", root.path());
        input.applicationEnvironment.insert("XDG_CACHE_HOME", root.filePath("cache"));
        input.applicationEnvironment.insert("PATH", "/home/u/bin:/usr/bin");
        input.applicationEnvironment.insert("PYTHONPATH", "/home/u/evil");
        input.applicationEnvironment.insert("LD_PRELOAD", "/home/u/hook.so");
        input.applicationEnvironment.insert("RAVLO_ANALYTICS_KEY", "secret");
        input.readRules = [](QString *) {
            return std::optional<QString>("unshare-all\nbind TMP\nbind CACHE\n"
                                          "bind DATA\nro-bind BUNDLE\nchdir DATA\n");
        };
    }

    QTemporaryDir root;
    QString realRoot;
    LaunchCommand::Input input;
};

TEST_F(LaunchCommandTest, SandboxedCommandBindsRealFoldersWhereTheEngineLooksForThem)
{
    const LaunchCommand command = LaunchCommand::make(input);
    ASSERT_TRUE(command.isSandboxed) << command.sandboxProblem.toStdString();
    EXPECT_EQ(command.sandboxProblem, QString());
    EXPECT_EQ(command.program, input.sandboxLauncher);
    const QString cache = root.filePath("cache/Corvanel");
    // clang-format off
    const QStringList expected{
        "--unshare-all",
        "--bind", realRoot, root.path(),
        "--bind", realRoot + "/cache/Corvanel", cache,
        "--bind", realRoot + "/real-data", root.filePath("data"),
        "--ro-bind", realRoot + "/bundle", root.filePath("bundle"),
        "--chdir", root.filePath("data"),
        "--info-fd", "7",
        "--", root.filePath("bundle/RAVLO Helper"), "-m", "rv", "daemon", "--socket", root.filePath("data/strelld.sock"),
    };
    // clang-format on
    EXPECT_EQ(command.arguments, expected);
    EXPECT_EQ(command.workingFolder, root.filePath("data"));
    EXPECT_TRUE(QFileInfo(cache).isDir());
    EXPECT_EQ(QFileInfo(cache).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
}

TEST_F(LaunchCommandTest, EnvironmentKeepsOnlyTheInheritedNamesAndTheEngineSettings)
{
    struct Case {
        const char *name;
        bool withModels;
    };
    for (const Case test : {Case{"without a models folder", false}, Case{"with a models folder", true}}) {
        SCOPED_TRACE(test.name);
        if (test.withModels) {
            ASSERT_TRUE(QDir().mkpath(root.filePath("bundle/models")));
        }
        std::map<QString, QString> expected{
            {"HOME", "/home/u"},
            {"LANG", "fr_FR.UTF-8"},
            {"TMPDIR", root.path()},
            {"PATH", "/usr/bin:/bin:/usr/sbin:/sbin"},
            {"RAVLO_ENGINE_DIR", root.filePath("bundle/engine")},
            {"CORVANEL_HOME", root.filePath("data")},
            {"OMP_NUM_THREADS", "1"},
            {"RAVLO_SUPERVISOR_PID", "4242"},
        };
        if (test.withModels) {
            expected["RAVLO_BUNDLED_MODELS"] = root.filePath("bundle/models");
        }
        EXPECT_EQ(asMap(LaunchCommand::make(input).environment), expected);
    }
}

TEST_F(LaunchCommandTest, WithoutTheSandboxTheEngineStartsDirectlyAndSaysWhy)
{
    struct Case {
        const char *name;
        std::function<void(LaunchCommand::Input &)> change;
        QString problem;
    };
    const QString missing = root.filePath("no-bwrap");
    const std::vector<Case> cases{
        {"no launcher", [&](LaunchCommand::Input &in) { in.sandboxLauncher = missing; },
         missing + " is not an executable file"},
        {"a launcher that is no executable",
         [&](LaunchCommand::Input &in) { in.sandboxLauncher = root.filePath("bundle/engine"); },
         root.filePath("bundle/engine") + " is not an executable file"},
        {"rules unreadable",
         [](LaunchCommand::Input &in) {
             in.readRules = [](QString *error) -> std::optional<QString> {
                 *error = "the sandbox rules could not be read: /proc/self/exe has no section .ravlo_sandbox";
                 return std::nullopt;
             };
         },
         "the sandbox rules could not be read: /proc/self/exe has no section .ravlo_sandbox"},
        {"rules unusable",
         [](LaunchCommand::Input &in) {
             in.readRules = [](QString *) { return std::optional<QString>("allow all\n"); };
         },
         "the sandbox rules cannot be used: line 1: unknown rule \"allow\""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        LaunchCommand::Input changed = input;
        test.change(changed);
        const LaunchCommand command = LaunchCommand::make(changed);
        EXPECT_FALSE(command.isSandboxed);
        EXPECT_EQ(command.sandboxProblem, test.problem);
        EXPECT_EQ(command.program, root.filePath("bundle/RAVLO Helper"));
        EXPECT_EQ(command.arguments,
                  QStringList({"-m", "rv", "daemon", "--socket", root.filePath("data/strelld.sock")}));
        EXPECT_EQ(command.workingFolder, root.filePath("data"));
        EXPECT_EQ(asMap(command.environment), asMap(LaunchCommand::make(input).environment));
    }
}

TEST_F(LaunchCommandTest, TemporaryFolderFallsBackToTmpAndCacheToTheHomeFolder)
{
    input.applicationEnvironment.insert("TMPDIR", "relative/tmp");
    input.applicationEnvironment.insert("XDG_CACHE_HOME", "relative/cache");
    input.applicationEnvironment.insert("HOME", root.filePath("home"));
    const SandboxRules::Parameters parameters = LaunchCommand::sandboxParameters(input);
    EXPECT_EQ(parameters.tmp.inside, "/tmp");
    EXPECT_EQ(parameters.cache.inside, root.filePath("home/.cache/Corvanel"));
    EXPECT_EQ(parameters.cache.outside, realRoot + "/home/.cache/Corvanel");
    EXPECT_EQ(parameters.data.outside, realRoot + "/real-data");
    EXPECT_EQ(parameters.data.inside, root.filePath("data"));
    EXPECT_EQ(parameters.logs.outside, realRoot + "/real-data/logs");
    EXPECT_EQ(parameters.logs.inside, root.filePath("data/logs"));
}

// A link an engine put in place of the logs folder is replaced by a folder of the application's
// own before the sandbox binds it read-only, so nothing of the application is written through it.
TEST_F(LaunchCommandTest, ALinkInPlaceOfTheLogsFolderIsReplacedByAPrivateFolder)
{
    const QString elsewhere = root.filePath("elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, root.filePath("data/logs")));
    const SandboxRules::Parameters parameters = LaunchCommand::sandboxParameters(input);
    const QFileInfo logs(root.filePath("data/logs"));
    EXPECT_FALSE(logs.isSymLink());
    EXPECT_TRUE(logs.isDir());
    EXPECT_EQ(logs.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    EXPECT_EQ(parameters.logs.outside, realRoot + "/real-data/logs");
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
}

} // namespace
} // namespace ravlo
