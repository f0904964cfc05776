/*
 * Checks Preferences against real files in a temporary folder: what it reads, the exact bytes and
 * modes it writes, and the warnings it logs. Most tests put something at the path first, then
 * construct the object, query it, write through it and look at the disk again. The rule running
 * through them is that reading changes nothing on disk, while the first write moves an unusable
 * entry aside to a name ending in .damaged before a new file takes its place. A write that fails
 * still leaves the value in memory.
 */
#include "base/Preferences.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using ravlo::Preferences;
namespace PreferenceKey = ravlo::PreferenceKey;

using ravlo::testing::LogCapture;

namespace {

// Uses EXPECT because ASSERT returns without a value, which a function that returns bytes cannot
// do. A file that does not open fails the test and yields no bytes.
QByteArray readBytes(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Makes the parent folders too, so callers can name a path that does not exist yet. A failed
// ASSERT leaves only this helper, not the test that called it. The bytes are on disk for the next
// reader because the file closes on return.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Follows links, unlike entryAt. The mask drops the file type bits, so the result compares
// directly with a value such as 0600u.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 07777;
}

// The entry at `path` itself (a link is not followed): its kind, inode and, for a link, where it
// leads. Equal values name the same entry.
std::string entryAt(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "nothing";
    const std::string target = S_ISLNK(info.st_mode) ? " -> " + QFile::symLinkTarget(path).toStdString() : "";
    // A rename within a file system keeps the inode, so an equal value at another path shows that
    // the entry was moved, not copied.
    return std::to_string(info.st_mode & S_IFMT) + " inode " + std::to_string(info.st_ino) + target;
}

// Each test gets a fresh folder and a log capture that starts before its body. The config folder
// is only named here, not made, so a test can tell whether Preferences created it.
class PreferencesTest : public testing::Test {
protected:
    QString folder() const { return dir.path() + "/config/Corvanel"; }
    QString file() const { return folder() + "/preferences.json"; }

    QTemporaryDir dir;
    LogCapture log;
};

} // namespace

TEST_F(PreferencesTest, AMissingFileReadsAsEmptyAndReadingCreatesNothing)
{
    Preferences preferences(file());
    EXPECT_TRUE(preferences.value(PreferenceKey::settings).isUndefined());
    EXPECT_FALSE(preferences.contains(PreferenceKey::onboarded));
    EXPECT_FALSE(preferences.boolValue(PreferenceKey::readBrowserFields));
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::readBrowserFields, true));
    // Removing an absent key counts as success but must not write, or the folder would exist at
    // the next check.
    EXPECT_TRUE(preferences.remove(PreferenceKey::onboarded));
    EXPECT_FALSE(QFileInfo::exists(folder()));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PreferencesTest, WritesTheWholeObjectCompactlyInAPrivateFolder)
{
    Preferences preferences(file());
    EXPECT_TRUE(preferences.setValue(PreferenceKey::onboarded, true));
    EXPECT_TRUE(preferences.setValue(PreferenceKey::settings, QJsonObject{{"playSounds", false}}));

    // The second setValue names only the settings, yet the first value is still there: each write
    // puts out the whole object held in memory.
    EXPECT_EQ(readBytes(file()), R"({"ai.corvanel.onboarded":true,"ai.corvanel.settings":{"playSounds":false}})");
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    // Nothing is left beside the file (no temporary file of the atomic write).
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"preferences.json"});

    // A second object has to get its values from the disk, not from the memory of the one that
    // wrote them.
    const Preferences reread(file());
    EXPECT_TRUE(reread.boolValue(PreferenceKey::onboarded));
    EXPECT_EQ(reread.value(PreferenceKey::settings), (QJsonObject{{"playSounds", false}}));
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PreferencesTest, AWriteReplacesTheFileInsteadOfRewritingIt)
{
    Preferences preferences(file());
    ASSERT_TRUE(preferences.setValue("a", 1));
    // A second name for the old file's contents: an in-place rewrite would change it too.
    const QString snapshot = dir.path() + "/snapshot";
    ASSERT_EQ(::link(QFile::encodeName(file()).constData(), QFile::encodeName(snapshot).constData()), 0);

    // The hard link keeps the old inode while the path gets a new one, so afterwards one name
    // reads 1 and the other 2.
    ASSERT_TRUE(preferences.setValue("a", 2));
    EXPECT_EQ(readBytes(snapshot), R"({"a":1})");
    EXPECT_EQ(readBytes(file()), R"({"a":2})");
}

// A file left readable by others (written by hand, or by an older copy) is private after the
// next write.
TEST_F(PreferencesTest, AWriteMakesAFileReadableByOthersPrivate)
{
    writeBytes(file(), R"({"a":1})");
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
    Preferences preferences(file());
    ASSERT_TRUE(preferences.setValue("a", 2));
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(readBytes(file()), R"({"a":2})");
}

TEST_F(PreferencesTest, RemovingAKeyRewritesTheFile)
{
    Preferences preferences(file());
    ASSERT_TRUE(preferences.setValue("a", 1));
    ASSERT_TRUE(preferences.setValue("b", "two"));
    EXPECT_TRUE(preferences.remove("a"));
    EXPECT_EQ(readBytes(file()), R"({"b":"two"})");
    // Setting an undefined value acts as a removal. With the last key gone the file is not deleted
    // but holds an empty object.
    EXPECT_TRUE(preferences.setValue("b", QJsonValue(QJsonValue::Undefined)));
    EXPECT_EQ(readBytes(file()), "{}");
    EXPECT_FALSE(preferences.contains("b"));
}

TEST_F(PreferencesTest, ANonBooleanValueReadsAsTheFallback)
{
    writeBytes(file(), R"({"ai.corvanel.onboarded":"yes","ai.corvanel.readBrowserFields":true})");
    const Preferences preferences(file());
    // The string "yes" is not converted: the result is false here and true below, following the
    // fallback each time. The valid key beside it still reads normally.
    EXPECT_FALSE(preferences.boolValue(PreferenceKey::onboarded));
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::onboarded, true));
    EXPECT_TRUE(preferences.boolValue(PreferenceKey::readBrowserFields));
}

// A damaged file reads as empty, stays untouched until the first write and is then kept aside
// with its exact bytes.
TEST_F(PreferencesTest, ADamagedFileIsKeptAsideBeforeTheFirstWrite)
{
    // Valid JSON is not enough: the top level must be an object with nothing but whitespace after
    // it. The entry with trailing text is why the loop looks for "a", as nothing may be salvaged
    // from its readable part.
    const std::vector<QByteArray> contents{
        "{not json", R"(["ai.corvanel.onboarded",true])", "", R"("text")", R"({"a":1} trailing)", "\xff\xfe{}"};
    int n = 0;
    for (const QByteArray &damaged : contents) {
        SCOPED_TRACE(damaged.toStdString());
        const QString path = QStringLiteral("%1/case%2/preferences.json").arg(dir.path()).arg(++n);
        const QString kept = path + ".damaged";
        writeBytes(path, damaged);
        // The capture is shared by all the cases, so it is emptied to let each one count its
        // warnings from zero.
        log.messages.clear();

        Preferences preferences(path);
        EXPECT_FALSE(preferences.contains("a"));
        ASSERT_EQ(log.appWarnings().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // check that leaves the reason in the parentheses open.
        EXPECT_EQ(log.appWarnings()[0].rfind("the preferences file " + path.toStdString() + " is damaged (", 0), 0u)
            << log.appWarnings()[0];
        EXPECT_EQ(readBytes(path), damaged);

        EXPECT_TRUE(preferences.setValue("k", 1));
        EXPECT_EQ(readBytes(path), R"({"k":1})");
        EXPECT_EQ(readBytes(kept), damaged);
        ASSERT_EQ(log.appWarnings().size(), 2u);
        EXPECT_EQ(log.appWarnings()[1], "kept the damaged preferences file as " + kept.toStdString());

        // Later writes leave the kept copy alone.
        EXPECT_TRUE(preferences.setValue("k", 2));
        // Moving the file aside a second time would replace the damaged bytes with the good
        // {"k":1}, so it may happen only once per damaged file.
        EXPECT_EQ(readBytes(kept), damaged);
        EXPECT_EQ(log.appWarnings().size(), 2u);
    }
}

TEST_F(PreferencesTest, AnOlderDamagedCopyIsReplacedByTheNewOne)
{
    writeBytes(file() + ".damaged", "old damage");
    writeBytes(file(), "new damage");
    Preferences preferences(file());
    // Only the latest damaged copy survives, as there is a single name for it.
    ASSERT_TRUE(preferences.setValue("k", true));
    EXPECT_EQ(readBytes(file() + ".damaged"), "new damage");
    EXPECT_EQ(readBytes(file()), R"({"k":true})");
}

TEST_F(PreferencesTest, ADamagedFileThatCannotBeKeptAsideIsNotOverwritten)
{
    writeBytes(file(), "{damaged");
    // The file inside makes .damaged a folder that is not empty, so it can be neither removed as a
    // file nor replaced by renaming a file over it.
    writeBytes(file() + ".damaged/occupied", "a folder that cannot be removed as a file");
    Preferences preferences(file());
    // Drops the warning about the damage, which came when the object was constructed, so that only
    // the one from the failed write is counted.
    log.messages.clear();

    EXPECT_FALSE(preferences.setValue("k", 1));
    EXPECT_EQ(readBytes(file()), "{damaged");
    EXPECT_EQ(preferences.value("k"), 1); // kept in memory
    ASSERT_EQ(log.appWarnings().size(), 1u);
    EXPECT_EQ(log.appWarnings()[0], "cannot replace " + file().toStdString() +
                                        ".damaged; the damaged preferences "
                                        "file stays in place and preferences are not saved");
}

TEST_F(PreferencesTest, AnUnreadableFileReadsAsEmptyAndIsKeptAside)
{
    // A folder in place of the file: it cannot be read, even by root.
    ASSERT_TRUE(QDir().mkpath(file() + "/inside"));
    Preferences preferences(file());
    EXPECT_FALSE(preferences.contains("k"));
    ASSERT_EQ(log.appWarnings().size(), 1u);
    EXPECT_EQ(log.appWarnings()[0].rfind("cannot read the preferences file " + file().toStdString() + ": ", 0), 0u)
        << log.appWarnings()[0];

    EXPECT_TRUE(preferences.setValue("k", 1));
    EXPECT_EQ(readBytes(file()), R"({"k":1})");
    // The folder went aside together with what it holds, which freed the name for a regular file.
    EXPECT_TRUE(QFileInfo(file() + ".damaged/inside").isDir());
}

// What stands at the path but is not a regular file of at most 1 MiB is never followed, waited
// for or read: it reads as empty preferences with the notice of a file that cannot be read and
// stays as it is; the first write moves that entry itself aside and puts a private file in its
// place, which later starts read; what a link leads to is never touched.
TEST_F(PreferencesTest, WhatIsNotAPlainFileOfAtMostOneMebibyteIsKeptAsideUnread)
{
    // Valid preferences with the key "a", so finding that key below would show that the link had
    // been followed.
    const QString outside = dir.path() + "/outside.json";
    // In a folder that exists, where a write that followed the link would create it.
    const QString missing = dir.path() + "/elsewhere/preferences.json";
    writeBytes(outside, R"({"a":1})");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(missing).absolutePath()));
    const auto linkTo = [](const QString &target) {
        // Captures the target by value because the returned function runs in the loop, long after
        // this parameter is gone.
        return [target](const QString &path) { ASSERT_TRUE(QFile::link(target, path)); };
    };
    const struct {
        const char *name;
        std::function<void(const QString &)> make;
        std::string reason;
    } cases[]{
        {"a FIFO", [](const QString &path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); },
         "it is not a regular file"},
        {"a link to /dev/zero", linkTo("/dev/zero"), "it is a symbolic link"},
        {"a link to preferences elsewhere", linkTo(outside), "it is a symbolic link"},
        {"a dangling link", linkTo(missing), "it is a symbolic link"},
        {"a file of 200 MB (sparse)",
         [](const QString &path) {
             writeBytes(path, {});
             // Extends the file to its full size without writing data, so the case costs hardly
             // any disk space.
             ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 200'000'000), 0);
         },
         "it is larger than 1048576 bytes"},
        {"preferences one byte over 1 MiB",
         [](const QString &path) {
             QByteArray bytes = R"({"a":1})";
             // The object takes 7 bytes, so 1048576 + 1 - 7 = 1048570 spaces bring the file to
             // 1048577. Trailing spaces are valid JSON, which leaves the size as the only ground
             // for refusing it.
             writeBytes(path, bytes + QByteArray(Preferences::kMaxFileBytes + 1 - bytes.size(), ' '));
         },
         "it is larger than 1048576 bytes"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QStringLiteral("%1/case%2/preferences.json").arg(dir.path()).arg(++n);
        const QString kept = path + ".damaged";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        c.make(path);
        // Taken before Preferences sees the path: the same entry must still be there after reading
        // and must be found under the kept name after the write.
        const std::string entry = entryAt(path);
        log.messages.clear();

        // A plain blocking open of the FIFO would wait here for a writer, and reading /dev/zero to
        // its end would never finish, so a hang at this point is a failure too.
        Preferences preferences(path);
        EXPECT_FALSE(preferences.contains("a"));
        ASSERT_EQ(log.appWarnings().size(), 1u);
        EXPECT_EQ(log.appWarnings()[0], "cannot read the preferences file " + path.toStdString() + ": " + c.reason +
                                            "; starting with empty preferences");
        EXPECT_EQ(entryAt(path), entry);

        EXPECT_TRUE(preferences.setValue("k", 1));
        EXPECT_EQ(entryAt(kept), entry);
        // isFile also holds for a link that leads to a file, hence the separate check for a link.
        EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
        EXPECT_EQ(readBytes(path), R"({"k":1})");
        EXPECT_EQ(modeOf(path), 0600u);
        ASSERT_EQ(log.appWarnings().size(), 2u);
        EXPECT_EQ(log.appWarnings()[1], "kept the damaged preferences file as " + kept.toStdString());
        EXPECT_EQ(Preferences(path).value("k"), 1);

        // A write through one of the links would show here, as changed bytes in the outside file
        // or as a new file in the folder the dangling link points into.
        EXPECT_EQ(readBytes(outside), R"({"a":1})");
        EXPECT_EQ(QDir(QFileInfo(missing).absolutePath())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList());
    }
}

// The limit holds the largest file that is read: one of exactly 1 MiB reads as usual.
TEST_F(PreferencesTest, AFileOfExactlyOneMebibyteIsRead)
{
    const QByteArray bytes = R"({"a":1})";
    // Here 1048576 - 7 = 1048569 newlines fill the file exactly to the limit, one byte less than
    // the smallest refused size above.
    writeBytes(file(), bytes + QByteArray(Preferences::kMaxFileBytes - bytes.size(), '\n'));
    const Preferences preferences(file());
    EXPECT_EQ(preferences.value("a"), 1);
    EXPECT_TRUE(log.messages.empty());
}

TEST_F(PreferencesTest, AFailedWriteKeepsTheValueInMemoryAndLogs)
{
    // A regular file in the middle of the path stops the folder from being made even for root,
    // which a folder without write permission would not.
    writeBytes(dir.path() + "/blocker", "a file where the folder should be");
    const QString path = dir.path() + "/blocker/Corvanel/preferences.json";
    Preferences preferences(path);

    EXPECT_FALSE(preferences.setValue("k", 1));
    EXPECT_EQ(preferences.value("k"), 1);
    // The log was not cleared after construction, so this single warning also shows that reading
    // below the blocker was silent, as for a missing file.
    ASSERT_EQ(log.appWarnings().size(), 1u);
    EXPECT_EQ(log.appWarnings()[0],
              "cannot create the folder of the preferences file " + path.toStdString() + "; preferences not saved");
}
