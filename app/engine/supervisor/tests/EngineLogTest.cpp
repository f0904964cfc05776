/*
 * Tests two classes that deal with the engine's output. EngineOutput turns raw reads into UTF-8
 * text made of whole lines, holding back a cut line or character until a later take() or the
 * closing finish(). EngineLogFile decides which log lines are worth keeping, and persist() appends
 * those to a private file that is moved aside once it outgrows its limit. Both carry state from
 * call to call: EngineOutput inside the object, worthKeeping() in a counter that its caller owns
 * and passes in again. The file tests run on real files in temporary folders.
 */
#include "engine/supervisor/EngineLogFile.h"
#include "engine/supervisor/EngineOutput.h"

#include "base/tests/LogCapture.h"
#include "engine/protocol/tests/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

namespace ravlo {
namespace {

// Gives empty bytes for a file that cannot be opened as well as for an empty one, so the tests
// below can compare a missing file with QByteArray().
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(EngineLogFileTest, RecordLinesStartWithAClockTime)
{
    struct Case {
        QString line;
        bool record;
    };
    // The shortest accepted line is the clock time and its space, nine characters, with nothing
    // after them. Leading blanks disqualify a line, which is what lets an indented line count as a
    // continuation.
    const std::vector<Case> cases{
        {"12:34:56 INFO ready", true},
        {"00:00:00 ", true},
        {"12:34:56", false},     // shorter than nine characters
        {"12:34:56INFO", false}, // no space
        {"1:34:56 x", false},
        {"12-34-56 x", false},
        {"ab:cd:ef x", false},
        {"  12:34:56 x", false},
        {QString::fromUtf8("١٢:٣٤:٥٦ x"), true}, // numeric characters of another script
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.line.toStdString());
        EXPECT_EQ(EngineLogFile::startsRecord(test.line), test.record);
    }
}

// The supervisor's own lines carry the local clock time as the engine's do, so that the file
// keeps a refusal or a warning of its own whatever came before it.
TEST(EngineLogFileTest, TheSupervisorsOwnLinesAreRecordsOfTheirTime)
{
    using namespace std::chrono;
    // Both sums are converted to system_clock::time_point because the braced list needs one
    // element type. The 999 milliseconds show that a time is cut to its second, not rounded:
    // 05:06:07.999 must give a stamp ending in 07, not 08.
    for (const system_clock::time_point at :
         {system_clock::time_point(sys_days(year(2026) / 3 / 4) + hours(5) + minutes(6) + seconds(7) +
                                   milliseconds(999)),
          system_clock::time_point(sys_days(year(2025) / 12 / 31) + hours(23) + minutes(59) + seconds(59))}) {
        // The time points are in UTC while the log line carries local time, so the expected stamp
        // is worked out here instead of being written down; the test then passes in whatever time
        // zone it runs.
        const std::time_t seconds = system_clock::to_time_t(at);
        std::tm local{};
        ASSERT_NE(localtime_r(&seconds, &local), nullptr);
        char stamp[16];
        ASSERT_GT(std::strftime(stamp, sizeof stamp, "%H:%M:%S", &local), 0u);
        SCOPED_TRACE(stamp);

        const QString line = EngineLogFile::record(at, "ERROR refusing to launch");
        EXPECT_EQ(line, QString::fromLatin1(stamp) + " ERROR refusing to launch");
        // Starts empty, meaning that no kept record is being continued. "orphan" is therefore
        // dropped, while the line made by record() is recognised as an error and brings its
        // indented reason along.
        std::optional<int> continuing;
        EXPECT_EQ(EngineLogFile::worthKeeping({"orphan", line, "  its reason"}, continuing),
                  QStringList({line, "  its reason"}));
    }
}

TEST(EngineLogFileTest, KeepsSeriousRecordsWithTheirContinuationsAndNotableOnesAlone)
{
    struct Case {
        const char *name;
        QStringList lines;
        QStringList kept;
    };
    // An ordinary record ends the run of the error before it, so "  details" goes the way of "INFO
    // idle". In the third case "release model" is kept but "releases" is not: the word has to
    // match whole, not just as a prefix.
    const std::vector<Case> cases{
        {"an error with its lines, then an ordinary record with its line",
         {"10:00:00 ERROR decoder failed", "  at frame 12", "  at frame 13", "10:00:01 INFO idle", "  details"},
         {"10:00:00 ERROR decoder failed", "  at frame 12", "  at frame 13"}},
        {"a notable record without its continuation",
         {"10:00:00 slow decode 2.1 s", "  breakdown"},
         {"10:00:00 slow decode 2.1 s"}},
        {"warnings, warm decodes and releases",
         {"10:00:00 WARNING low memory", "  free 10 MB", "10:00:01 warm decode done", "10:00:02 release model",
          "10:00:03 releases"},
         {"10:00:00 WARNING low memory", "  free 10 MB", "10:00:01 warm decode done", "10:00:02 release model"}},
        {"continuation lines before any record", {"orphan", "10:00:00 INFO x"}, {}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // A fresh counter for each case, or the continuation state of one case would leak into the
        // next.
        std::optional<int> continuing;
        EXPECT_EQ(EngineLogFile::worthKeeping(test.lines, continuing), test.kept);
    }
}

TEST(EngineLogFileTest, KeepsSixtyContinuationsAcrossCalls)
{
    // Handed to all three calls, as a record's continuations may be spread over several batches of
    // lines. It counts the continuations kept so far: 30 after the first batch, 60 after the
    // second.
    std::optional<int> continuing;
    EXPECT_EQ(EngineLogFile::worthKeeping({"10:00:00 ERROR boom"}, continuing), QStringList{"10:00:00 ERROR boom"});
    QStringList first, second;
    for (int index = 1; index <= 30; ++index)
        first << QStringLiteral("line %1").arg(index);
    for (int index = 31; index <= 62; ++index)
        second << QStringLiteral("line %1").arg(index);
    EXPECT_EQ(EngineLogFile::worthKeeping(first, continuing), first);
    const QStringList kept = EngineLogFile::worthKeeping(second, continuing);
    EXPECT_EQ(kept, second.mid(0, 30));
    EXPECT_EQ(continuing, 60);
}

TEST(EngineLogFileTest, MovesTheFileAsideBeyondFourMillionBytes)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Neither folder on this path exists yet, so the log has to make both before it can write.
    const QString path = folder.filePath("Corvanel/logs/engine.log");

    EngineLogFile log(path);
    log.persist({"10:00:00 ERROR one", "10:00:01 INFO dropped"});
    EXPECT_EQ(fileBytes(path), "10:00:00 ERROR one\n");
    // Masking with the two bits for others and comparing with no permissions at all shows that
    // other users can neither list nor enter the folder.
    EXPECT_EQ(QFileInfo(folder.filePath("Corvanel")).permissions() & (QFile::ReadOther | QFile::ExeOther),
              QFile::Permissions());

    struct Case {
        qint64 size;
        bool movedAside;
    };
    // The limit itself is still allowed: a file of exactly kLimitBytes is appended to, and one
    // byte more moves it aside. The size is judged before the new line is written, so the first
    // case ends above the limit.
    for (const Case test : {Case{EngineLogFile::kLimitBytes, false}, Case{EngineLogFile::kLimitBytes + 1, true}}) {
        SCOPED_TRACE(test.size);
        // Clears what an earlier round may have left, so that an empty result for ".1" below means
        // that nothing was moved aside in this round.
        QFile::remove(path + ".1");
        const QByteArray old(test.size, 'x');
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(old);
        }
        log.persist({"10:00:02 WARNING two"});
        // The old content has no line feed at its end, so the new line follows the last 'x'
        // directly when the file is kept.
        EXPECT_EQ(fileBytes(path), (test.movedAside ? QByteArray() : old) + "10:00:02 WARNING two\n");
        EXPECT_EQ(fileBytes(path + ".1"), test.movedAside ? old : QByteArray());
    }
}

// The engine shares the data folder: a link it puts in the log's place is not followed (the file
// it points at stays as it was, and the refusal is logged), and a log readable by others is made
// private again.
TEST(EngineLogFileTest, NeitherFollowsALinkNorLeavesTheFileReadableByOthers)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("logs/engine.log");
    const QString outside = folder.filePath("outside.txt");
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious\n");
    }
    ASSERT_TRUE(QDir().mkpath(folder.filePath("logs")));
    ASSERT_TRUE(QFile::link(outside, path));

    EngineLogFile log(path);
    {
        const ravlo::testing::LogCapture captured;
        log.persist({"10:00:00 ERROR through the link"});
        log.persist({"10:00:01 ERROR again"});
        // Two refused writes yield one warning, so a link left in place does not fill the
        // application's log.
        EXPECT_EQ(captured.texts(QtWarningMsg, "app"),
                  std::vector<std::string>{
                      (path + " is a link or not a regular file: nothing is written to it").toStdString()});
    }
    EXPECT_EQ(fileBytes(outside), "precious\n");
    EXPECT_TRUE(QFileInfo(path).isSymLink());

    // Removes the link and not its target. The same log object is used afterwards, which shows
    // that an earlier refusal does not stop it from writing once a regular file is there.
    ASSERT_TRUE(QFile::remove(path));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    }
    log.persist({"10:00:02 ERROR in place"});
    EXPECT_EQ(fileBytes(path), "10:00:02 ERROR in place\n");
    // Qt reports the current user's rights as well as the owner's. The user bits are masked out so
    // that the comparison is about owner, group and others.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
}

TEST(EngineOutputTest, CarriesCutLinesAndCharactersToTheNextRead)
{
    struct Case {
        const char *name;
        std::vector<QByteArray> chunks;
        QString lines;      // everything take() handed on
        QString unfinished; // what finish() hands on at the end
    };
    // The invalid line is written as two adjacent literals because "\xFFad" would be read as one
    // long hexadecimal escape.
    const std::vector<Case> cases{
        {"whole lines", {"a\nb\n"}, "a\nb\n", ""},
        {"a character split across reads", {"caf\xC3", "\xA9\n"}, QString::fromUtf8("café\n"), ""},
        {"a four-byte character in three reads", {"x\xF0\x9F", "\x8E", "\xA4y\n"}, QString::fromUtf8("x🎤y\n"), ""},
        {"a line split across reads", {"12:00:01 ERR", "OR boom\nnext"}, "12:00:01 ERROR boom\n", "next"},
        {"an invalid line is dropped, its neighbours are kept",
         {"good\nb\xFF"
          "ad\nfine\n"},
         "good\nfine\n",
         ""},
        {"empty reads change nothing", {"", "a", "", "\n"}, "a\n", ""},
        {"an unfinished invalid line is dropped", {"ok\n\xC3"}, "ok\n", ""},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EngineOutput output;
        QString lines;
        for (const QByteArray &chunk : test.chunks)
            lines += output.take(chunk);
        EXPECT_EQ(lines, test.lines);
        EXPECT_EQ(output.finish(), test.unfinished);
        // A second finish() has nothing left to give: the first one empties what was held back.
        EXPECT_EQ(output.finish(), QString());
    }
}

TEST(EngineOutputTest, HandsOnOverlongLinesInPiecesCutBetweenCharacters)
{
    EngineOutput output;
    const QByteArray euro = "\xE2\x82\xAC"; // three bytes
    QByteArray text;
    // Three-byte characters make the cut land off a character boundary unless the limit is a
    // multiple of three. Were the limit 100, the text would grow to 111 bytes, the piece would be
    // 99 and finish() would return the other 12.
    while (text.size() < EngineOutput::kLongestLine + 10)
        text += euro;
    const QString lines = output.take(text);
    const QStringList pieces = lines.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_EQ(pieces[0].toUtf8().size(), EngineOutput::kLongestLine - EngineOutput::kLongestLine % 3);
    EXPECT_EQ((pieces[0] + output.finish()).toUtf8(), text);
}

TEST(EngineOutputTest, CutsAnOverlongLineAlikeHoweverItsReadsFall)
{
    const QByteArray euro = "\xE2\x82\xAC"; // three bytes
    QByteArray line;
    while (line.size() < EngineOutput::kLongestLine + 10)
        line += euro;
    // The largest whole number of three-byte characters within the limit, which is where the line
    // has to be cut.
    const qsizetype headBytes = EngineOutput::kLongestLine - EngineOutput::kLongestLine % 3;
    const QString expected = QString::fromUtf8(line.left(headBytes) + '\n' + line.mid(headBytes) + "\nnext\n");
    const QByteArray output = line + "\nnext\n";

    std::vector<std::pair<const char *, std::vector<QByteArray>>> cases{
        {"in one read", {output}},
        {"with its line feed in a read of its own", {line, "\nnext\n"}},
        {"in reads of 4096 bytes", {}},
    };
    // Fills the last entry of the list, so that entry must stay last. As 4096 is 3 * 1365 + 1, a
    // first read that ends within the euro signs ends one byte into a character.
    for (qsizetype start = 0; start < output.size(); start += 4096)
        cases.back().second.push_back(output.mid(start, 4096));
    for (const auto &[name, reads] : cases) {
        SCOPED_TRACE(name);
        EngineOutput filter;
        QString lines;
        for (const QByteArray &read : reads)
            lines += filter.take(read);
        // The lengths in bytes first, so that a failure reads in one line.
        std::vector<qsizetype> lengths;
        // Empty pieces are skipped here, so a stray blank line would not show in the lengths; the
        // comparison with the whole expected text catches it. The final 4 is the length of "next".
        for (const QString &text : lines.split('\n', Qt::SkipEmptyParts))
            lengths.push_back(text.toUtf8().size());
        EXPECT_EQ(lengths, (std::vector<qsizetype>{headBytes, line.size() - headBytes, 4}));
        // Compared inside EXPECT_TRUE so that a failure does not print both very long texts.
        EXPECT_TRUE(lines == expected);
        EXPECT_EQ(filter.finish(), QString());
    }
}

} // namespace
} // namespace ravlo
