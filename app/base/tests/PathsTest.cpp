#include "base/Paths.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace Paths = ravlo::Paths;

namespace {

unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

void makeFile(const QString &path, mode_t mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

void makeFolder(const QString &path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

// A folder of the user's that RAVLO has no business with: files of mode 0644 and a folder of mode
// 0755, with a file in it.
void makeOutsideFolder(const QString &path)
{
    makeFolder(path, 0755);
    makeFile(path + "/a.txt", 0644);
    makeFile(path + "/b.txt", 0644);
    makeFolder(path + "/sub", 0755);
    makeFile(path + "/sub/c.txt", 0644);
}

// The mode of `root` and of everything below it, by path below `root` ("." for itself), links not
// followed.
std::map<std::string, unsigned> modesBelow(const QString &root)
{
    std::map<std::string, unsigned> modes{{".", modeOf(root)}};
    QDirIterator entries(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString path = entries.next();
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        modes[QDir(root).relativeFilePath(path).toStdString()] = info.st_mode & 07777;
    }
    return modes;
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

// A link where the file goes is replaced by the file itself: neither what it leads to nor, for a
// dangling one, the file it names is written.
TEST_F(PathsTest, WritePrivateFileReplacesALinkInsteadOfFollowingIt)
{
    const QString outside = home.path() + "/outside.json";
    makeFile(outside, 0644);
    const QString dangling = home.path() + "/not-there.json";
    const QString path = home.path() + "/Corvanel/spool.json";
    for (const QString &target : {outside, dangling}) {
        SCOPED_TRACE(target.toStdString());
        ASSERT_TRUE(Paths::ensurePrivateFolder(home.path() + "/Corvanel"));
        ASSERT_TRUE(QFile::link(target, path));
        ASSERT_TRUE(Paths::writePrivateFile(path, "bytes"));
        EXPECT_FALSE(QFileInfo(path).isSymLink());
        EXPECT_EQ(modeOf(path), 0600u);
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_EQ(written.readAll(), "bytes");
        EXPECT_EQ(QFileInfo(outside).size(), 0);
        EXPECT_EQ(modeOf(outside), 0644u);
        EXPECT_FALSE(QFileInfo::exists(dangling));
        EXPECT_EQ(QDir(home.path() + "/Corvanel").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{"spool.json"});
        ASSERT_TRUE(QFile::remove(path));
    }
}

// What an earlier version or another program left readable is made private again at start; a
// link is not followed, so a file it leads to outside keeps its mode.
TEST_F(PathsTest, KeepPrivateNarrowsFilesAndFoldersBelowAFolderWithoutFollowingLinks)
{
    const QString folder = home.path() + "/Corvanel";
    const QString outside = home.path() + "/outside.txt";
    ASSERT_TRUE(QDir().mkpath(folder + "/logs"));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(folder + "/logs").constData(), 0750), 0);
    makeFile(folder + "/preferences.json", 0644);
    makeFile(folder + "/logs/dictation.log", 0640);
    makeFile(folder + "/logs/engine.log", 0600);
    makeFile(folder + "/logs/tool", 0755);
    makeFile(outside, 0644);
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

// A link anywhere in the tree, to a folder or to a single file outside it, is neither followed nor
// changed: what it leads to keeps its modes, and the walk goes on past it.
TEST_F(PathsTest, KeepPrivateLeavesWhatALinkInTheTreeLeadsTo)
{
    struct Case {
        const char *link;   // below the walked folder
        const char *target; // below the outside folder; empty: the folder itself
    };
    const Case cases[] = {
        {"shared", ""},
        {"engine/shared", ""},
        {"engine/models/cache/shared", ""},
        {"engine/models/cache/shared", "sub"},
        {"engine/notes.txt", "a.txt"},
        {"notes.txt", "sub/c.txt"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
        const QString root = home.path() + "/case" + QString::number(n++);
        const QString folder = root + "/Corvanel";
        const QString outside = root + "/Documents/shared";
        makeOutsideFolder(outside);
        makeFolder(folder + "/engine/models/cache", 0755);
        makeFile(folder + "/engine/models/cache/model.bin", 0644);
        const QString link = folder + "/" + c.link;
        const QString target = *c.target ? outside + "/" + c.target : outside;
        ASSERT_TRUE(QFile::link(target, link));
        const std::map<std::string, unsigned> before = modesBelow(outside);

        const QStringList changed = Paths::keepPrivate(folder);

        EXPECT_EQ(modesBelow(outside), before);
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), target) << "the link stays as it was";
        for (const QString &path : changed)
            EXPECT_FALSE(path == link || path.startsWith(link + "/")) << path.toStdString();
        EXPECT_EQ(modeOf(folder + "/engine/models/cache"), 0700u);
        EXPECT_EQ(modeOf(folder + "/engine/models/cache/model.bin"), 0600u);
    }

    // The walked folder itself a link: nothing is walked.
    const QString outside = home.path() + "/Documents/shared";
    makeOutsideFolder(outside);
    const std::map<std::string, unsigned> before = modesBelow(outside);
    ASSERT_TRUE(QFile::link(outside, home.path() + "/Corvanel"));
    EXPECT_TRUE(Paths::keepPrivate(home.path() + "/Corvanel").isEmpty());
    EXPECT_EQ(modesBelow(outside), before);
}

// The engine may write in its own folder below the data folder; here a thread stands in for it,
// putting a link to an outside folder where one of its folders was and the folder back, over and
// over, while the folder is walked again and again. Whenever the walk meets the folder or the
// link, nothing outside changes.
TEST_F(PathsTest, KeepPrivateStaysInsideWhileAFolderIsSwappedForALink)
{
    constexpr int kRounds = 3000; // walks, and at least as many swaps while they run
    const QString engine = home.path() + "/.local/share/Corvanel/engine";
    const QString outside = home.path() + "/Documents/shared";
    makeOutsideFolder(outside);
    makeOutsideFolder(engine + "/swap"); // the same names inside as outside
    ASSERT_TRUE(QFile::link(outside, engine + "/.link"));
    const std::map<std::string, unsigned> before = modesBelow(outside);

    const QByteArray swap = QFile::encodeName(engine + "/swap");
    const QByteArray parked = QFile::encodeName(engine + "/.parked");
    const QByteArray staged = QFile::encodeName(engine + "/.link");
    std::atomic<bool> stop = false;
    std::atomic<bool> failed = false;
    std::atomic<int> swaps = 0;
    std::thread engineStandIn([&] {
        while (!stop) {
            const bool done = ::rename(swap, parked) == 0 && ::rename(staged, swap) == 0 &&
                              ::rename(swap, staged) == 0 && ::rename(parked, swap) == 0;
            if (!done) {
                failed = true;
                return;
            }
            ++swaps;
        }
    });
    for (int walks = 0; (walks < kRounds || swaps < kRounds) && !failed; ++walks)
        Paths::keepPrivate(home.path() + "/.local/share/Corvanel");
    stop = true;
    engineStandIn.join();

    ASSERT_FALSE(failed) << "the stand-in engine could not swap its folder";
    EXPECT_EQ(modesBelow(outside), before);
}

// A walk is bounded: entries up to 64 levels below the folder are made private, deeper ones are
// left as they are.
TEST_F(PathsTest, KeepPrivateGoesDownSixtyFourLevels)
{
    constexpr int kLevels = 70;
    const QString folder = home.path() + "/Corvanel";
    QString path = folder;
    for (int level = 1; level <= kLevels; ++level) {
        path += "/d";
        makeFolder(path, 0755);
        makeFile(path + "/f", 0644); // one level below its folder
    }
    Paths::keepPrivate(folder);
    path = folder;
    for (int level = 1; level <= kLevels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        path += "/d";
        EXPECT_EQ(modeOf(path), level <= 64 ? 0700u : 0755u);
        EXPECT_EQ(modeOf(path + "/f"), level + 1 <= 64 ? 0600u : 0644u);
    }
}
