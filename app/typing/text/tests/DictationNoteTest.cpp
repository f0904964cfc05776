/*
 * Checks notes by the exact bytes they leave on disk. The fixture points the data folder at a
 * temporary directory, so the default log of each test starts out missing and the user's own log
 * is not touched. The tests pass a fixed time instead of the default one, which makes the stamp
 * predictable.
 */
#include "typing/text/DictationNote.h"

#include "base/DictationLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace ravlo {
namespace {

using namespace std::chrono_literals;

// A whole second in UTC, so adding up to 999 ms stays within the same stamp.
const Clock::WallTime kAt = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + 9h + 15min + 2s;

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A data folder of its own (XDG_DATA_HOME) with its logs folder, and no location override.
class DictationNoteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        savedDataHome_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", dir_.path().toUtf8());
        // The size test creates the log itself with QFile, which does not make missing folders.
        ASSERT_TRUE(QDir().mkpath(dir_.filePath(QStringLiteral("Corvanel/logs"))));
        defaultLog_ = dir_.filePath(QStringLiteral("Corvanel/logs/dictation.log"));
        // The override is static and would outlive a test, so it is cleared both here and in
        // TearDown().
        DictationLog::setLocationForTesting(std::nullopt);
    }
    void TearDown() override
    {
        DictationLog::setLocationForTesting(std::nullopt);
        qputenv("XDG_DATA_HOME", savedDataHome_);
    }

    QTemporaryDir dir_;
    QByteArray savedDataHome_;
    QString defaultLog_;
};

TEST_F(DictationNoteTest, NotesOfOneSecondShareTheStampInCallOrder)
{
    DictationNote::write(QStringLiteral("first"), kAt);
    // 09:15:02.999 must still give 02: the stamp cuts the fraction off and does not round up to
    // 03.
    DictationNote::write(QStringLiteral("second"), kAt + 999ms);

    EXPECT_EQ(contents(defaultLog_), QByteArray("2026-03-01T09:15:02Z  first\n"
                                                "2026-03-01T09:15:02Z  second\n"));
}

TEST_F(DictationNoteTest, TextIsWrittenAsGiven)
{
    DictationNote::write(QStringLiteral("unlock: set AXManualAccessibility\non \u00E9t\u00E9"), kAt);

    EXPECT_EQ(contents(defaultLog_), QByteArray("2026-03-01T09:15:02Z  unlock: set AXManualAccessibility\n"
                                                "on \xC3\xA9t\xC3\xA9\n"));
}

TEST_F(DictationNoteTest, TestLocationKeepsNotesOutOfTheDictationLog)
{
    const QString testLog = dir_.filePath(QStringLiteral("test.log"));
    DictationLog::setLocationForTesting(testLog);

    DictationNote::write(QStringLiteral("redirected"), kAt);

    EXPECT_EQ(contents(testLog), QByteArray("2026-03-01T09:15:02Z  redirected\n"));
    // The default log must not even be created, let alone written.
    EXPECT_FALSE(QFileInfo::exists(defaultLog_));
}

TEST_F(DictationNoteTest, LogPastFourMebibytesIsMovedAside)
{
    struct Case {
        qint64 size;
        bool movedAside;
    };
    // The two sizes sit on either side of the limit: a log of exactly kSizeLimit bytes is still
    // appended to, one byte more moves it aside.
    const std::vector<Case> cases = {{DictationLog::kSizeLimit, false}, {DictationLog::kSizeLimit + 1, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // Clears what an earlier case may have moved aside, so that the check below speaks for
        // this case alone.
        QFile::remove(defaultLog_ + QStringLiteral(".1"));
        {
            // The inner block closes the file before the note is written.
            QFile file(defaultLog_);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.resize(c.size));
        }

        DictationNote::write(QStringLiteral("note"), kAt);

        const QByteArray line("2026-03-01T09:15:02Z  note\n");
        EXPECT_EQ(QFileInfo::exists(defaultLog_ + QStringLiteral(".1")), c.movedAside);
        // The line is 27 bytes long. A log moved aside leaves a new one of just 27 bytes;
        // otherwise the old log grows by 27, even past the limit, as its size is judged before the
        // append.
        EXPECT_EQ(QFileInfo(defaultLog_).size(), c.movedAside ? line.size() : c.size + line.size());
        EXPECT_TRUE(contents(defaultLog_).endsWith(line));
    }
}

} // namespace
} // namespace ravlo
