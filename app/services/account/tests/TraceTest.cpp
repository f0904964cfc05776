// The sign-in trace: its switch, its file and folder, the format of its entries, rotation, and
// whole entries from concurrent writers.

#include "TraceFolder.h"

#include "base/Preferences.h"
#include "instance/tests/LogLines.h"
#include "services/account/Trace.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <thread>
#include <vector>

namespace ravlo::account {
namespace {

using testing::TraceFolder;

// A stamp is 24 characters, from the four-digit year to the closing Z, and two spaces follow it,
// so an entry's text begins at offset 26. TraceFolder::texts() relies on the same offsets. Group 1
// captures the text.
const QRegularExpression kStampedLine(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z  (.*)$"));

// Permission bits of `path`, with the file type masked off. A failed stat gives 0, which matches
// neither 0700 nor 0600, so a missing file fails the comparison.
unsigned modeOf(const QString &path)
{
    struct stat info {};
    if (::stat(path.toLocal8Bit().constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// Only the exact text "1" decides by itself, even over a stored false. Any other value, "0" and
// the empty one included, leaves the choice to the preference: "01" is off with nothing stored but
// on with a stored true.
TEST(TraceTest, TheSwitchIsTheVariableOneExactlyElseThePreference)
{
    struct Case {
        std::optional<QByteArray> variable;
        std::optional<bool> preference; // none: not stored
        bool enabled;
    };
    const std::vector<Case> cases{
        {"1", std::nullopt, true},
        {"1", false, true},
        {"true", std::nullopt, false},
        {"yes", std::nullopt, false},
        {"01", std::nullopt, false},
        {"01", true, true},
        {"0", true, true},
        {"", std::nullopt, false},
        {std::nullopt, std::nullopt, false},
        {std::nullopt, true, true},
        {std::nullopt, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.variable ? c.variable->toStdString() : "unset");
        SCOPED_TRACE(c.preference ? (*c.preference ? "preference true" : "preference false") : "no preference");
        // A fresh folder for each case forgets the previous decision and starts without a
        // preferences file. The preference has to be stored before the first call to enabled(),
        // which fixes the answer.
        const TraceFolder folder(c.variable);
        if (c.preference)
            Preferences(folder.preferencesFile()).setValue(QStringLiteral("trace_signin"), *c.preference);
        EXPECT_EQ(Trace::enabled(), c.enabled);
    }
}

TEST(TraceTest, TheSwitchIsDecidedOncePerProcess)
{
    const TraceFolder folder(std::nullopt);
    Preferences preferences(folder.preferencesFile());
    preferences.setValue(QStringLiteral("trace_signin"), true);
    EXPECT_TRUE(Trace::enabled());
    preferences.setValue(QStringLiteral("trace_signin"), false);
    // Set directly, yet still undone at the end: the folder's environment recorded the earlier
    // value when it was constructed.
    qputenv("RAVLO_TRACE_SIGNIN", "1");
    EXPECT_TRUE(Trace::enabled());
    qunsetenv("RAVLO_TRACE_SIGNIN");
    EXPECT_TRUE(Trace::enabled()) << "until the next launch";
    Trace::resetForTesting();
    // After the reset the variable is unset and the stored preference is false, so the new
    // decision is off.
    EXPECT_FALSE(Trace::enabled());
}

TEST(TraceTest, OffItLogsNothingAndMakesNoFolder)
{
    const TraceFolder folder(QByteArray("true"));
    const ravlo::testing::LogLines log;
    Trace::signIn(QStringLiteral("oauth 1/9 start provider=apple"));
    // The path is answered even while the trace is off, without creating anything on the way to
    // it.
    EXPECT_EQ(Trace::path(), folder.file());
    EXPECT_FALSE(QFileInfo::exists(folder.logsFolder()));
    EXPECT_FALSE(QFileInfo::exists(folder.root() + QStringLiteral("/data")));
    EXPECT_TRUE(log.seen().empty());
}

TEST(TraceTest, OnItLogsAndAppendsStampedLinesToAPrivateFile)
{
    const TraceFolder folder;
    const ravlo::testing::LogLines log;
    // Widened by a millisecond on either side, so that a stamp equal to either boundary passes.
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    Trace::signIn(QStringLiteral("flow: first"));
    Trace::signIn(QStringLiteral("oauth 2/9 two\nlines"));
    // Text written this way gets no stamp, no line end and no log entry, so the next write
    // continues on the same line.
    Trace::write(QStringLiteral("as it is"), false);
    Trace::write(QStringLiteral("ünïcode ✓\n"), false);
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);

    EXPECT_EQ(Trace::path(), folder.file());
    EXPECT_EQ(modeOf(folder.logsFolder()), 0700u);
    EXPECT_EQ(modeOf(folder.file()), 0600u);
    const QStringList lines = QString::fromUtf8(folder.contents()).split(u'\n');
    // Two stamped lines, the rest of the two-line entry, the joined raw writes, and the empty
    // piece after the last newline. The indexing below depends on this count.
    ASSERT_EQ(lines.size(), 5) << folder.contents().toStdString();
    for (const int i : {0, 1}) {
        const QRegularExpressionMatch match = kStampedLine.match(lines[i]);
        ASSERT_TRUE(match.hasMatch()) << lines[i].toStdString();
        const QDateTime stamp = QDateTime::fromString(lines[i].left(24), Qt::ISODateWithMs);
        EXPECT_TRUE(stamp >= before && stamp <= after) << lines[i].toStdString();
    }
    EXPECT_EQ(kStampedLine.match(lines[0]).captured(1), QStringLiteral("flow: first"));
    EXPECT_EQ(kStampedLine.match(lines[1]).captured(1), QStringLiteral("oauth 2/9 two"));
    // The stamp belongs to the entry, not to each of its lines, so the continuation stands bare.
    EXPECT_EQ(lines[2], QStringLiteral("lines"));
    EXPECT_EQ(lines[3], QStringLiteral("as it isünïcode ✓"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(log.seen(), (std::vector<QString>{QStringLiteral("account: flow: first"),
                                                QStringLiteral("account: oauth 2/9 two\nlines")}));
}

TEST(TraceTest, TheSessionHeaderLeavesAnEmptyLineBetweenSessions)
{
    const QString header = Trace::sessionHeader(QStringLiteral("1.4.0"));
    // The leading newline makes the empty line when the file already ends with one; the trailing
    // newline lets the next entry start on its own line.
    const QRegularExpression form(QStringLiteral(
        "^\\n===== RAVLO 1\\.4\\.0 started \\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z =====\\n$"));
    EXPECT_TRUE(form.match(header).hasMatch()) << header.toStdString();
}

// A file larger than 1 MiB moves to the one backup before the next entry; one of exactly 1 MiB
// does not.
TEST(TraceTest, RotatesAFileLargerThanOneMebibyte)
{
    struct Case {
        qsizetype size;
        bool rotates;
    };
    for (const Case c : {Case{1'048'576, false}, Case{1'048'577, true}}) {
        SCOPED_TRACE(c.size);
        const TraceFolder folder;
        const ravlo::testing::LogLines log;
        ASSERT_TRUE(QDir().mkpath(folder.logsFolder()));
        const QByteArray old(c.size, 'o');
        {
            // The inner scope closes both files, which flushes them to disk before signIn() looks
            // at the size.
            QFile file(folder.file());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(old);
            QFile backup(folder.file() + QStringLiteral(".1"));
            ASSERT_TRUE(backup.open(QIODevice::WriteOnly));
            // Different content from the main file, to tell a replaced backup from an untouched
            // one.
            backup.write("an older backup");
        }
        Trace::signIn(QStringLiteral("flow: next"));
        QFile backup(folder.file() + QStringLiteral(".1"));
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        const QByteArray now = folder.contents();
        if (c.rotates) {
            EXPECT_EQ(backup.readAll(), old);
            EXPECT_EQ(folder.texts(), QStringList{QStringLiteral("flow: next")});
            // Stamp, two spaces, the ten characters of "flow: next" and a newline: 37 bytes, so
            // nothing of the old content stayed.
            EXPECT_EQ(now.size(), 24 + 2 + 10 + 1);
        } else {
            EXPECT_EQ(backup.readAll(), "an older backup");
            // The old bytes end without a newline, so the entry lands on their line, where texts()
            // would not find it; the raw bytes are compared instead.
            EXPECT_TRUE(now.startsWith(old));
            EXPECT_TRUE(now.endsWith("  flow: next\n"));
            // The file ends at 1,048,613 bytes, over the limit: the size is checked before the
            // write and does not count the new entry.
            EXPECT_EQ(now.size(), c.size + 24 + 2 + 10 + 1);
        }
        EXPECT_FALSE(QFileInfo::exists(folder.file() + QStringLiteral(".2")));
    }
}

TEST(TraceTest, TwoThreadsWriteTwoWholeEntries)
{
    const TraceFolder folder;
    const ravlo::testing::LogLines log;
    EXPECT_TRUE(Trace::enabled()); // decided before the threads race for the file
    // Long runs of one letter each, so that interleaved writes would show up as a mixed or broken
    // line.
    const QString a = QStringLiteral("flow: ") + QString(100'000, u'a');
    const QString b = QStringLiteral("flow: ") + QString(100'000, u'b');
    // Each entry takes 100,033 bytes, 800,264 in all. With 6 rounds the file would pass 1,048,576
    // bytes before the last entry, and texts(), which reads only the current file, would miss the
    // rotated ones.
    constexpr int kRounds = 4; // 800 kB in all: no rotation
    {
        std::vector<std::thread> writers;
        for (const QString *text : {&a, &b})
            writers.emplace_back([text] {
                for (int i = 0; i < kRounds; ++i)
                    Trace::signIn(*text);
            });
        // Joining comes before the vector is destroyed, since destroying a joinable thread ends
        // the process, and before the file is read. It also keeps `a` and `b` alive while the
        // threads use them through pointers.
        for (std::thread &writer : writers)
            writer.join();
    }
    const QStringList texts = folder.texts();
    ASSERT_EQ(texts.size(), 2 * kRounds);
    // The order of the entries is left open; only whole, unmixed texts count as equal.
    EXPECT_EQ(texts.count(a), kRounds);
    EXPECT_EQ(texts.count(b), kRounds);
}

} // namespace
} // namespace ravlo::account
