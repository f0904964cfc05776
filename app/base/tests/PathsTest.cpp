#include "base/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace Paths = ravlo::Paths;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// Puts HOME in a temporary folder and clears the XDG variables for each test, then restores
// the environment the test found.
class PathsTest : public testing::Test {
protected:
    static constexpr std::array<const char *, 5> kVariables{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
                                                            "XDG_CACHE_HOME", "TMPDIR"};

    void SetUp() override
    {
        for (const char *name : kVariables)
            saved_.push_back(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        for (const char *name : kVariables)
            qunsetenv(name);
        qputenv("HOME", QFile::encodeName(home.path()));
    }

    void TearDown() override
    {
        for (size_t i = 0; i < kVariables.size(); ++i) {
            if (saved_[i])
                qputenv(kVariables[i], *saved_[i]);
            else
                qunsetenv(kVariables[i]);
        }
    }

    QTemporaryDir home;

private:
    std::vector<std::optional<QByteArray>> saved_;
};

} // namespace

TEST_F(PathsTest, FoldersFollowTheXdgVariables)
{
    struct Case {
        const char *variable;
        std::optional<QByteArray> value; // none: unset
        QString (*folder)();
        QString expected; // "~" stands for HOME
    };
    const std::vector<Case> cases{
        {"XDG_DATA_HOME", "/x/data", Paths::dataFolder, "/x/data/Corvanel"},
        {"XDG_DATA_HOME", "/x/data/", Paths::dataFolder, "/x/data/Corvanel"},
        {"XDG_DATA_HOME", std::nullopt, Paths::dataFolder, "~/.local/share/Corvanel"},
        {"XDG_DATA_HOME", "", Paths::dataFolder, "~/.local/share/Corvanel"},
        {"XDG_DATA_HOME", "data", Paths::dataFolder, "~/.local/share/Corvanel"},
        {"XDG_DATA_HOME", "./x/data", Paths::dataFolder, "~/.local/share/Corvanel"},
        {"XDG_DATA_HOME", ":/x/data", Paths::dataFolder, "~/.local/share/Corvanel"},
        {"XDG_CONFIG_HOME", "/x/config", Paths::configFolder, "/x/config/Corvanel"},
        {"XDG_CONFIG_HOME", std::nullopt, Paths::configFolder, "~/.config/Corvanel"},
        {"XDG_CONFIG_HOME", "config", Paths::configFolder, "~/.config/Corvanel"},
        {"XDG_CONFIG_HOME", "/x/config", Paths::preferencesFile, "/x/config/Corvanel/preferences.json"},
        {"XDG_CONFIG_HOME", std::nullopt, Paths::preferencesFile, "~/.config/Corvanel/preferences.json"},
        {"XDG_CONFIG_HOME", "~/config", Paths::preferencesFile, "~/.config/Corvanel/preferences.json"},
        {"XDG_CACHE_HOME", "/x/cache", Paths::cacheFolder, "/x/cache/Corvanel"},
        {"XDG_CACHE_HOME", std::nullopt, Paths::cacheFolder, "~/.cache/Corvanel"},
        {"XDG_CACHE_HOME", "", Paths::cacheFolder, "~/.cache/Corvanel"},
        {"TMPDIR", "/x/tmp", Paths::tempFolder, "/x/tmp"},
        {"TMPDIR", std::nullopt, Paths::tempFolder, "/tmp"},
        {"TMPDIR", "tmp", Paths::tempFolder, "/tmp"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.variable) + "=" + (c.value ? c.value->toStdString() : "(unset)"));
        if (c.value)
            qputenv(c.variable, *c.value);
        else
            qunsetenv(c.variable);
        QString expected = c.expected;
        if (expected.startsWith('~'))
            expected.replace(0, 1, home.path());
        EXPECT_EQ(c.folder().toStdString(), expected.toStdString());
    }
}

TEST_F(PathsTest, EnsurePrivateFolderCreatesMissingFoldersWithMode0700)
{
    const mode_t previousMask = ::umask(022); // a usual mask, which alone would leave new folders readable
    ASSERT_EQ(::chmod(QFile::encodeName(home.path()).constData(), 0755), 0);
    const QString folder = home.path() + "/a/b/Corvanel";
    ASSERT_TRUE(Paths::ensurePrivateFolder(folder));
    ::umask(previousMask);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(home.path() + "/a"), 0700u) << "a parent made on the way";
    EXPECT_EQ(modeOf(home.path() + "/a/b"), 0700u) << "a parent made on the way";
    EXPECT_EQ(modeOf(home.path()), 0755u) << "a parent that existed keeps its mode";
    EXPECT_TRUE(Paths::ensurePrivateFolder(folder)); // again: nothing to do
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PathsTest, EnsurePrivateFolderNarrowsAnExistingWiderFolder)
{
    const QString folder = home.path() + "/Corvanel";
    ASSERT_TRUE(QDir().mkdir(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_TRUE(Paths::ensurePrivateFolder(folder));
    EXPECT_EQ(modeOf(folder), 0700u);
}

TEST_F(PathsTest, EnsurePrivateFolderFailsWhereAFileBlocksThePath)
{
    QFile blocker(home.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Paths::ensurePrivateFolder(blocker.fileName()));
    EXPECT_FALSE(Paths::ensurePrivateFolder(blocker.fileName() + "/Corvanel"));
}

// A private file is written whole in a private folder with mode 0600, also over a readable one;
// where its folder cannot be made, nothing is written and the old file stays.
TEST_F(PathsTest, WritePrivateFileWritesTheBytesForTheOwnerAlone)
{
    const QString path = home.path() + "/Corvanel/spool.json";
    ASSERT_TRUE(Paths::writePrivateFile(path, "first"));
    EXPECT_EQ(modeOf(home.path() + "/Corvanel"), 0700u);
    EXPECT_EQ(modeOf(path), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    ASSERT_TRUE(Paths::writePrivateFile(path, "second"));
    EXPECT_EQ(modeOf(path), 0600u);
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "second");

    QFile blocker(home.path() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Paths::writePrivateFile(blocker.fileName() + "/spool.json", "third"));
    EXPECT_EQ(blocker.size(), 0);
}

// What an earlier version or another program left readable is made private again at start; a
// link is not followed, so a file it leads to outside keeps its mode.
TEST_F(PathsTest, KeepPrivateNarrowsFilesAndFoldersBelowAFolderWithoutFollowingLinks)
{
    const QString folder = home.path() + "/Corvanel";
    const QString outside = home.path() + "/outside.txt";
    const auto make = [](const QString &path, mode_t mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    ASSERT_TRUE(QDir().mkpath(folder + "/logs"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/logs").constData(), 0750), 0);
    make(folder + "/preferences.json", 0644);
    make(folder + "/logs/dictation.log", 0640);
    make(folder + "/logs/engine.log", 0600);
    make(folder + "/logs/tool", 0755);
    make(outside, 0644);
    ASSERT_TRUE(QFile::link(outside, folder + "/logs/link"));

    QStringList changed = Paths::keepPrivate(folder);
    changed.sort();
    EXPECT_EQ(changed, QStringList({folder, folder + "/logs", folder + "/logs/dictation.log", folder + "/logs/tool",
                                    folder + "/preferences.json"}));
    const std::pair<QString, mode_t> expected[] = {
        {folder, 0700},
        {folder + "/logs", 0700},
        {folder + "/preferences.json", 0600},
        {folder + "/logs/dictation.log", 0600},
        {folder + "/logs/engine.log", 0600},
        {folder + "/logs/tool", 0700},
        {outside, 0644},
    };
    for (const auto &[path, mode] : expected)
        EXPECT_EQ(modeOf(path), mode) << path.toStdString();
    EXPECT_TRUE(Paths::keepPrivate(folder).isEmpty()) << "a second pass changes nothing";
    EXPECT_TRUE(Paths::keepPrivate(home.path() + "/missing").isEmpty());
}
